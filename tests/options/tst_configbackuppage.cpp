// The configuration backup page offscreen: the archives it lists and the names it shows, what a
// save writes (name, mode, the chosen groups), a failed save, a restore asked for or chosen in
// the file dialog (the window reloads, every built page shows the restored values, the state
// before is kept and named), what a restore leaves out of an archive from elsewhere and names, a
// damaged archive, a restore failing half-way, and the five boxes in the settings tree.
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tconfigbackup.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/toptionpageloadsave.h"
#include "options/toptionsbooleanpages.h"
#include "options/toptionspagesmain.h"

#include "tests/common/craftedzip.h"
#include "tests/common/scratchvolume.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// What the page asked and told, and the answer the next confirmation gets.
struct TTold
{
    int answer = mrYes;
    QStringList confirmations;
    QStringList errors;
    QStringList informations;
};

// One call of the file dialog.
struct TDialogCall
{
    bool save = false;
    QString title;
    QString fileName;
};

QByteArray treeDoc(const std::function<void(TTreeFilerNode &)> &fill)
{
    TTreeFilerNode tree;
    fill(tree);
    return TTreeFilerXML::Save(tree);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The names `unzip -l` lists, sorted.
QStringList unzipListing(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return {QStringLiteral("<unzip failed>")};
    QStringList names
        = QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class tst_ConfigBackupPage : public QObject
{
    Q_OBJECT

    QTemporaryDir fRoot;
    TTold fTold;
    QList<TDialogCall> fDialogCalls;
    QString fDialogAnswer;
    int fReloads = 0;

    QString settings(const QString &name = {}) const
    {
        const QString folder = fRoot.filePath(QStringLiteral("settings"));
        return name.isEmpty() ? folder : folder + u'/' + name;
    }

    // The dialog with its reload as the main window does it: the settings file read again.
    std::unique_ptr<TOptionsPagesMain> newDialog()
    {
        auto dialog = std::make_unique<TOptionsPagesMain>(nullptr);
        dialog->SetOnApply([] { return true; });
        dialog->SetOnApplyConfiguration([this] {
            ++fReloads;
            TTreeFilerNode tree;
            if (tree.LoadFromXML(settings(QStringLiteral("Settings.xml"))))
                tree.AssignTo(ZelvoSettings());
        });
        return dialog;
    }

    template<class T>
    static T *page(TOptionsPagesMain &dialog, const QString &name)
    {
        for (TOptionsPagesCustomItem *item : dialog.Pages().Pages()) {
            if (item->objectName() == name) {
                dialog.EnsureBuilt(item);
                return qobject_cast<T *>(item);
            }
        }
        return nullptr;
    }

    static TLoadSaveOptionsFrame *frame(TOptionsPagesMain &dialog)
    {
        auto *backup = page<TZelvoOptionPageLoadSave>(dialog, QStringLiteral("LoadSavePage"));
        return backup ? backup->Frame() : nullptr;
    }

    static int rowOf(TLoadSaveOptionsFrame *frame, const QString &shown)
    {
        for (int i = 1; i < frame->lbFiles->count(); ++i) {
            if (frame->lbFiles->item(i)->text() == shown)
                return i;
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fRoot.isValid());
        QVERIFY(QDir().mkpath(settings()));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings()));
        ResetProgramPaths();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        RegisterOptionsPages();
        SetMessageDlgHook([this](const QString &text, TMsgDlgType type, TMsgDlgButtons, int) {
            switch (type) {
            case TMsgDlgType::mtConfirmation:
                fTold.confirmations << text;
                return fTold.answer;
            case TMsgDlgType::mtError:
                fTold.errors << text;
                return int(mrOk);
            default:
                fTold.informations << text;
                return int(mrOk);
            }
        });
        TLoadSaveOptionsFrame::SetFileDialog(
            [this](bool save, const QString &title, const QString &, const QString &fileName) {
                fDialogCalls << TDialogCall{save, title, fileName};
                return fDialogAnswer;
            });
    }

    void cleanupTestCase()
    {
        SetMessageDlgHook({});
        TLoadSaveOptionsFrame::SetFileDialog({});
        FreeGlobalOptionsPages();
        QLocale::setDefault(QLocale::system());
    }

    void init()
    {
        QDir folder(settings());
        for (const QFileInfo &entry :
             folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        ZelvoSettings().RemoveChilds();
        fTold = {};
        fDialogCalls.clear();
        fDialogAnswer.clear();
        fReloads = 0;
    }

    // The page is registered once, on the "Tools" tab.
    void registered()
    {
        const auto dialog = newDialog();
        int found = 0;
        for (TOptionsPagesCustomItem *item : dialog->Pages().Pages()) {
            if (auto *backup = qobject_cast<TZelvoOptionPageLoadSave *>(item)) {
                ++found;
                QCOMPARE(backup->Tab(), QStringLiteral("Tools"));
                QCOMPARE(backup->Order(), 41);
                QVERIFY(!backup->CaptionText().isEmpty());
            }
        }
        QCOMPARE(found, 1);
    }

    // Row 0 stands for the file dialog; then the archives of the settings folder by name without
    // regard to case, each shown without ".config.zip" in any letter case. Other files and a
    // folder of such a name are not listed.
    void listedArchives()
    {
        for (const char *name : {"Backup (10-Dec-2026).config.zip",
                                 "old.CONFIG.ZIP",
                                 "b.Config.Zip",
                                 "mine.zip",
                                 "mine.config",
                                 "Settings.xml"})
            writeFile(settings(QLatin1String(name)), "x");
        QVERIFY(QDir().mkpath(settings(QStringLiteral("folder.config.zip"))));
        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        QVERIFY(shown);
        QCOMPARE(shown->lbFiles->currentRow(), 0);
        QCOMPARE(shown->Archives(),
                 (QStringList{settings(QStringLiteral("b.Config.Zip")),
                              settings(QStringLiteral("Backup (10-Dec-2026).config.zip")),
                              settings(QStringLiteral("old.CONFIG.ZIP"))}));
        QStringList texts;
        for (int i = 1; i < shown->lbFiles->count(); ++i)
            texts << TLoadSaveOptionsFrame::ShownName(shown->Archives().at(i - 1));
        QCOMPARE(texts, (QStringList{"b", "Backup (10-Dec-2026)", "old"}));

        // Without archives only row 0, and Load opens the file dialog.
        init();
        const auto empty = newDialog();
        TLoadSaveOptionsFrame *none = frame(*empty);
        QCOMPARE(none->lbFiles->count(), 1);
        none->btnLoadClick();
        QCOMPARE(fDialogCalls.size(), 1);
        QVERIFY(!fDialogCalls.first().save);
        QCOMPARE(fDialogCalls.first().title, GetLangText(40877));
        QVERIFY(fTold.confirmations.isEmpty());
        QCOMPARE(fReloads, 0);
    }

    // A save offers today's backup name, gives ".config" its ".zip", writes the owner's file
    // with exactly the chosen groups, lists it when its name is an archive's and says so.
    void saveWritesChosenGroups_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("listed");
        QTest::newRow(".config") << "mine.config"
                                 << "mine.config.zip" << true;
        QTest::newRow(".CONFIG") << "mine.CONFIG"
                                 << "mine.CONFIG.zip" << true;
        QTest::newRow(".zip alone") << "mine.zip"
                                    << "mine.zip" << false;
        QTest::newRow(".config.zip") << "x.config.zip"
                                     << "x.config.zip" << true;
        QTest::newRow("no extension") << "plain"
                                      << "plain" << false;
    }
    void saveWritesChosenGroups()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(bool, listed);
        for (const char *name : {"Settings.xml",
                                 "Startup.xml",
                                 "Zelvo.xml",
                                 "TabLinks.xml",
                                 "Toolbar.xml",
                                 "ZelvoTB.ini",
                                 "Search.xml",
                                 "a.ftp",
                                 "Music.xvf"})
            writeFile(settings(QLatin1String(name)), QByteArray("<NODE></NODE>\n"));
        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        shown->cbConfig->click();
        shown->cbFTPfiles->click();
        QVERIFY(shown->cbSettings->isChecked());
        fDialogAnswer = settings(chosen);
        shown->btnSaveClick();

        QCOMPARE(fDialogCalls.size(), 1);
        QVERIFY(fDialogCalls.first().save);
        QCOMPARE(fDialogCalls.first().fileName, TConfigBackup::DefaultFileName());
        const QString file = settings(written);
        QVERIFY(QFileInfo(file).isFile());
        if (written != chosen)
            QVERIFY(!QFileInfo::exists(settings(chosen)));
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(unzipListing(file),
                 (QStringList{"Search.xml",
                              "Settings.xml",
                              "Startup.xml",
                              "TabLinks.xml",
                              "Zelvo.xml",
                              "a.ftp"}));
        QCOMPARE(shown->Archives().contains(file), listed);
        QCOMPARE(shown->lbFiles->currentRow(), 0);
        QCOMPARE(fTold.informations, QStringList{GetLangText(41301)});
        QVERIFY(fTold.errors.isEmpty());

        // Cancelled: nothing more happens.
        fDialogAnswer.clear();
        shown->btnSaveClick();
        QCOMPARE(fTold.informations.size(), 1);
    }

    // A save that fails on a full disk names the file and the reason, lists nothing new and
    // leaves the file that was there as it was.
    void failedSaveKeepsFile()
    {
        ScratchVolume volume;
        QString why;
        const QString full = fRoot.filePath(QStringLiteral("full"));
        if (!volume.mount(full, why, "size=32k,mode=0755"))
            QSKIP(qPrintable(why));
        QByteArray noise(60000, '\0');
        for (char &c : noise)
            c = char(QRandomGenerator::global()->generate());
        writeFile(settings(QStringLiteral("Settings.xml")), noise);
        const QString target = full + QStringLiteral("/mine.config.zip");
        writeFile(target, "the backup of last week");
        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        const QStringList before = shown->Archives();
        fDialogAnswer = target;
        shown->btnSaveClick();
        QCOMPARE(fTold.errors.size(), 1);
        QVERIFY2(fTold.errors.first().contains(target), qPrintable(fTold.errors.first()));
        QVERIFY2(fTold.errors.first().contains(QStringLiteral("space")),
                 qPrintable(fTold.errors.first()));
        QVERIFY(fTold.informations.isEmpty());
        QCOMPARE(readFile(target), "the backup of last week");
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("mine.config.zip")});
        QCOMPARE(shown->Archives(), before);
    }

    // A listed archive is restored only once confirmed, one from the file dialog without
    // asking. Then the window reloads, every built page shows the restored values so that a
    // later save of the pages keeps them, the state before is kept in a new listed backup and
    // the closing message names it.
    void restoreReloadsPages_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::newRow("listed archive") << true;
        QTest::newRow("file dialog") << false;
    }
    void restoreReloadsPages()
    {
        QFETCH(bool, listed);
        const QByteArray present = treeDoc([](TTreeFilerNode &tree) {
            tree.WriteBool(QStringLiteral("ShowStatusBar"), false);
            tree.GetNodeByName(QStringLiteral("LoadSaveConfig"))
                ->WriteBool(QStringLiteral("cbToolbars"), false);
        });
        const QByteArray restored = treeDoc([](TTreeFilerNode &tree) {
            tree.WriteBool(QStringLiteral("ShowStatusBar"), true);
            tree.GetNodeByName(QStringLiteral("LoadSaveConfig"))
                ->WriteBool(QStringLiteral("cbToolbars"), true);
        });
        // The archive, made from a settings folder that held the restored values.
        writeFile(settings(QStringLiteral("Settings.xml")), restored);
        const QString archive = listed ? settings(QStringLiteral("Earlier.config.zip"))
                                       : fRoot.filePath(QStringLiteral("elsewhere.config.zip"));
        TIncludeRec include;
        include.Settings = true;
        TConfigBackup::SaveConfiguration(archive, include);
        writeFile(settings(QStringLiteral("Settings.xml")), present);
        TTreeFilerNode tree;
        QVERIFY(tree.LoadFromXML(settings(QStringLiteral("Settings.xml"))));
        tree.AssignTo(ZelvoSettings());

        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        auto *status
            = page<TOptionsPagesBooleanItem>(*dialog, QStringLiteral("BooleanShowStatusBar"));
        QVERIFY(status);
        QVERIFY(!status->SettingEnabled());
        QVERIFY(!shown->cbToolbars->isChecked());

        if (listed) {
            const int row = rowOf(shown, QStringLiteral("Earlier"));
            QVERIFY(row > 0);
            shown->lbFiles->setCurrentRow(row);
            // Declined: nothing happens.
            fTold.answer = mrNo;
            shown->btnLoadClick();
            QCOMPARE(fTold.confirmations.size(), 1);
            QVERIFY2(fTold.confirmations.first().contains(QStringLiteral("'Earlier'")),
                     qPrintable(fTold.confirmations.first()));
            QCOMPARE(fReloads, 0);
            QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), present);
            fTold.answer = mrYes;
        } else {
            fDialogAnswer = archive;
        }
        shown->btnLoadClick();

        QCOMPARE(fTold.confirmations.size(), listed ? 2 : 0);
        QCOMPARE(fDialogCalls.size(), listed ? 0 : 1);
        QVERIFY2(fTold.errors.isEmpty(), qPrintable(fTold.errors.join(u'\n')));
        QCOMPARE(fReloads, 1);
        QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), restored);
        QVERIFY(status->SettingEnabled());
        QVERIFY(shown->cbToolbars->isChecked());
        // The pages saved as the dialog saves them keep what was restored.
        for (TOptionsPagesCustomItem *item : dialog->Pages().Pages()) {
            if (item->ControlsCreated())
                dialog->SavePage(item);
        }
        QVERIFY(ZelvoSettings().ReadBool(QStringLiteral("ShowStatusBar"), false));

        const QString kept = TConfigBackup::DefaultFileName();
        QVERIFY(shown->Archives().contains(kept));
        QCOMPARE(fTold.informations.size(), 1);
        QVERIFY2(fTold.informations.first().contains(TLoadSaveOptionsFrame::ShownName(kept)),
                 qPrintable(fTold.informations.first()));
        // The kept backup brings the state before back.
        TConfigBackup::LoadConfiguration(kept, TIncludeRec());
        QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), present);
    }

    // A damaged archive restores nothing, reloads nothing, keeps no backup and says why.
    void damagedArchiveTellsWhy()
    {
        const QByteArray present = treeDoc(
            [](TTreeFilerNode &tree) { tree.WriteBool(QStringLiteral("ShowStatusBar"), true); });
        writeFile(settings(QStringLiteral("Settings.xml")), "<NODE><broken");
        writeFile(settings(QStringLiteral("Zelvo.xml")), treeDoc([](TTreeFilerNode &) {}));
        TIncludeRec include;
        include.Settings = include.Config = true;
        TConfigBackup::SaveConfiguration(settings(QStringLiteral("Damaged.config.zip")), include);
        writeFile(settings(QStringLiteral("Settings.xml")), present);
        const QStringList before = QDir(settings()).entryList(QDir::Files);

        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        shown->lbFiles->setCurrentRow(rowOf(shown, QStringLiteral("Damaged")));
        shown->btnLoadClick();
        QCOMPARE(fTold.errors.size(), 1);
        QVERIFY2(fTold.errors.first().contains(QStringLiteral("Settings.xml")),
                 qPrintable(fTold.errors.first()));
        QVERIFY(fTold.informations.isEmpty());
        QCOMPARE(fReloads, 0);
        QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), present);
        QCOMPARE(QDir(settings()).entryList(QDir::Files), before);
    }

    // An archive from elsewhere: its settings files are restored and the window reloads; what
    // it holds besides (names leading out, absolute names, links, other files, an entry that
    // inflates beyond the bound) is left out, and the message names each of them.
    void restoreNamesWhatItLeftOut()
    {
        const QByteArray restored = treeDoc(
            [](TTreeFilerNode &tree) { tree.WriteBool(QStringLiteral("ShowStatusBar"), true); });
        writeFile(settings(QStringLiteral("Settings.xml")), treeDoc([](TTreeFilerNode &) {}));
        const QString archive = fRoot.filePath(QStringLiteral("from a friend.config.zip"));
        const QString absolute = fRoot.filePath(QStringLiteral("abs.xml"));
        QVERIFY(writeZip(archive,
                         {{"../x.xml", "bad", {}},
                          {QFile::encodeName(absolute), "bad", {}},
                          {"Toolbar.xml", {}, "/etc/passwd"},
                          {"notes.txt", "other", {}},
                          {"Search.xml", {}, {}, TConfigBackup::MaxEntrySize + 1},
                          {"Settings.xml", restored, {}}}));
        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        fDialogAnswer = archive;
        shown->btnLoadClick();

        QVERIFY2(fTold.errors.isEmpty(), qPrintable(fTold.errors.join(u'\n')));
        QCOMPARE(fReloads, 1);
        QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), restored);
        QCOMPARE(fTold.informations.size(), 1);
        const QString told = fTold.informations.first();
        for (const QString &name : {QStringLiteral("../x.xml"),
                                    absolute,
                                    QStringLiteral("Toolbar.xml"),
                                    QStringLiteral("notes.txt"),
                                    QStringLiteral("Search.xml")})
            QVERIFY2(told.contains(name + u':'), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("Settings.xml")), qPrintable(told));
        for (const char *name : {"Toolbar.xml", "Search.xml", "notes.txt"})
            QVERIFY(!QFileInfo::exists(settings(QLatin1String(name))));
        QVERIFY(!QFileInfo::exists(fRoot.filePath(QStringLiteral("x.xml"))));
        QVERIFY(!QFileInfo::exists(absolute));
    }

    // A restore that fails half-way (a folder stands where a restored file goes) is shown with
    // the file, the files restored before it and the backup of the state before; nothing leaves
    // the page, and the next file is not written.
    void failedRestoreIsShown()
    {
        const QByteArray before = treeDoc([](TTreeFilerNode &) {});
        const QByteArray after = treeDoc(
            [](TTreeFilerNode &tree) { tree.WriteBool(QStringLiteral("ShowStatusBar"), true); });
        writeFile(settings(QStringLiteral("Settings.xml")), before);
        writeFile(settings(QStringLiteral("Search.xml")), before);
        QVERIFY(QDir().mkpath(settings(QStringLiteral("Zelvo.xml"))));
        const QString archive = fRoot.filePath(QStringLiteral("restore.config.zip"));
        QVERIFY(writeZip(
            archive,
            {{"Settings.xml", after, {}}, {"Zelvo.xml", after, {}}, {"Search.xml", after, {}}}));
        const auto dialog = newDialog();
        TLoadSaveOptionsFrame *shown = frame(*dialog);
        fDialogAnswer = archive;
        shown->btnLoadClick();

        QCOMPARE(fTold.errors.size(), 1);
        const QString told = fTold.errors.first();
        const QString kept = TConfigBackup::DefaultFileName();
        QVERIFY2(told.contains(settings(QStringLiteral("Zelvo.xml")))
                     && told.contains(QStringLiteral("Settings.xml")) && told.contains(kept),
                 qPrintable(told));
        QVERIFY(fTold.informations.isEmpty());
        QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), after);
        QCOMPARE(readFile(settings(QStringLiteral("Search.xml"))), before);
        QVERIFY(shown->Archives().contains(kept));
        // The kept backup brings the state before back.
        TConfigBackup::LoadConfiguration(kept, TIncludeRec());
        QCOMPARE(readFile(settings(QStringLiteral("Settings.xml"))), before);
    }

    // The boxes live in "LoadSaveConfig" of the settings tree only; the settings group stays
    // ticked and cannot be cleared; a click reports a change, a load does not.
    void boxesInTheSettingsTree()
    {
        const auto dialog = newDialog();
        auto *backup = page<TZelvoOptionPageLoadSave>(*dialog, QStringLiteral("LoadSavePage"));
        TLoadSaveOptionsFrame *shown = backup->Frame();
        TTreeFilerNode tree;
        TTreeFilerNode *node = tree.GetNodeByName(QStringLiteral("LoadSaveConfig"));
        node->WriteBool(QStringLiteral("cbSettings"), false);
        node->WriteBool(QStringLiteral("cbConfig"), true);
        node->WriteBool(QStringLiteral("cbToolbars"), false);
        node->WriteBool(QStringLiteral("cbFTPfiles"), true);
        node->WriteBool(QStringLiteral("cbVirtualFolders"), true);
        backup->LoadPage(tree, soNormal);
        QVERIFY(!dialog->ApplyTimer().isActive());
        QVERIFY(shown->cbSettings->isChecked());
        QVERIFY(!shown->cbSettings->isEnabled());
        const TIncludeRec include = shown->Include();
        QVERIFY(include.Settings && include.Config && !include.Toolbars && include.FTPfiles
                && include.VirtualFolders);

        for (TOptionsPagesStoreOption option : {soTheme, soLayout}) {
            TTreeFilerNode other;
            backup->SaveToFiler(other, option);
            QVERIFY(!other.GetNodeExists(QStringLiteral("LoadSaveConfig")));
            TTreeFilerNode cleared;
            cleared.GetNodeByName(QStringLiteral("LoadSaveConfig"))
                ->WriteBool(QStringLiteral("cbConfig"), false);
            backup->LoadPage(cleared, option);
            QVERIFY(shown->cbConfig->isChecked());
        }

        shown->cbToolbars->click();
        QVERIFY(dialog->ApplyTimer().isActive());
        TTreeFilerNode saved;
        backup->SaveToFiler(saved, soNormal);
        TTreeFilerNode *out = saved.GetNodeByName(QStringLiteral("LoadSaveConfig"));
        QVERIFY(out->ReadBool(QStringLiteral("cbSettings"), false));
        QVERIFY(out->ReadBool(QStringLiteral("cbConfig"), false));
        QVERIFY(out->ReadBool(QStringLiteral("cbToolbars"), false));
        QVERIFY(out->ReadBool(QStringLiteral("cbFTPfiles"), false));
        QVERIFY(out->ReadBool(QStringLiteral("cbVirtualFolders"), false));
    }
};

QTEST_MAIN(tst_ConfigBackupPage)
#include "tst_configbackuppage.moc"
