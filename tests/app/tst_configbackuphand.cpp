// A configuration restored in the real main window, on an X server of the test's own: the
// backup page of the Options dialog lists the archives, a click on one and on Load asks, Yes
// restores, and the colours, a toolbar layout, the panels' folders and an FTP site of the archive
// are in effect at once; the state before is kept in a new listed archive named in the closing
// message. After the window closes and starts again the restored state is still there. With
// ZELVO_SHOTS_DIR set, a picture of the page with its archives is saved.
#include "tests/app/handuse.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "controls/taerobutton.h"
#include "filesystem/tzelvofile.h"
#include "foundation/settingsfolder.h"
#include "foundation/tconfigbackup.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "options/toptionpageloadsave.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvolistview.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

ZELVO_OWN_DISPLAY_LEAKS

using namespace HandUse;

namespace {

constexpr TColor kArchivedColor = RGBColor(0x33, 0x66, 0x99);
constexpr TColor kPresentColor = RGBColor(0xf0, 0xe0, 0xd0);

TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

QPoint centre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// A click that opens or closes a modal window is not waited for: the step ends, and the next one
// runs in that window's own loop.
void clickDetached(const QPoint &global)
{
    Xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    QProcess::startDetached(QStringLiteral("xdotool"),
                            {QStringLiteral("click"), QStringLiteral("1")});
}

QStringList namesOf(const TZelvoBar *bar)
{
    QStringList names;
    for (const TZelvoItemLink &link : bar->ItemLinks().List())
        names << link.Item->Name();
    return names;
}

QString folderOf(TZelvoListView *list)
{
    return list && list->FolderItem() ? list->FolderItem()->ZelvoPath() : QString();
}

QString siteHost(const QString &site)
{
    const QString file = SettingsFolder() + u'/' + site + QStringLiteral(".ftp");
    QFile config(file);
    if (!config.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : config.readAll().split('\n')) {
        if (line.startsWith("Host="))
            return QString::fromUtf8(line.mid(5).trimmed());
    }
    return {};
}

void writeSite(const QString &site, const QByteArray &host)
{
    QFile file(TZelvoFTPConfig::SiteFilePath(site));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Host=" + host + "\nUser=anonymous\n");
}

int modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TConfigBackupHandTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;

    TZelvoBar *standardBar() const
    {
        return fForm->Commands()->Manager()->BarByName(QStringLiteral("BarStandard"));
    }

    // Colours, toolbar, panels and FTP site of one state, set in the running window.
    void setState(TColor color, bool withSync)
    {
        const int tag = ZelvoColors()->IndexOfName(QStringLiteral("PanelBackground"));
        ZelvoColors()->SetColorByIndex(tag, color);
        ZelvoColors()->SaveSettings(ZelvoSettings());
        TZelvoBar *bar = standardBar();
        QVERIFY(bar);
        const qsizetype sync = namesOf(bar).indexOf(QStringLiteral("btnSync"));
        if (!withSync && sync >= 0)
            fForm->Commands()->Manager()->RemoveLink(bar, int(sync));
        if (withSync && sync < 0)
            fForm->Commands()->Manager()->InsertLink(
                bar, int(namesOf(bar).size()), fForm->Commands()->Item(QStringLiteral("btnSync")));
        QCOMPARE(namesOf(bar).contains(QStringLiteral("btnSync")), withSync);
    }

    // What the archived state shows in the running window; empty when all of it holds.
    QStringList archivedStateMisses() const
    {
        QStringList misses;
        if (ZelvoColors()->GetColor(QStringLiteral("PanelBackground")) != kArchivedColor)
            misses << QStringLiteral("colour");
        if (namesOf(standardBar()).contains(QStringLiteral("btnSync")))
            misses << QStringLiteral("toolbar");
        if (folderOf(fForm->List(0)) != fTree.path(QStringLiteral("archived/one"))
            || folderOf(fForm->List(1)) != fTree.path(QStringLiteral("archived/two")))
            misses << QStringLiteral("folders ") + folderOf(fForm->List(0)) + u' '
                          + folderOf(fForm->List(1));
        const std::unique_ptr<TZelvoFile> site(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/Archived site"), perExists));
        if (!site || siteHost(QStringLiteral("Archived site")) != u"ftp.example.org")
            misses << QStringLiteral("FTP site");
        return misses;
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *folder : {"present/one", "present/two", "archived/one", "archived/two"})
            fTree.file(QLatin1String(folder) + QStringLiteral("/a.txt"), "a");
    }

    void cleanup() { CloseForm(fForm); }

    void restoreInTheWindow()
    {
        // The state the archive keeps: made by the window and saved at its close.
        fForm = OpenForm(fTree.path(QStringLiteral("archived/one")),
                         fTree.path(QStringLiteral("archived/two")));
        QVERIFY(fForm);
        setState(kArchivedColor, false);
        CloseForm(fForm);
        writeSite(QStringLiteral("Archived site"), "ftp.example.org");
        TIncludeRec all;
        all.Settings = all.Config = all.Toolbars = all.FTPfiles = all.VirtualFolders = true;
        TConfigBackup::SaveConfiguration(SettingsFolder() + QStringLiteral("/Snapshot.config.zip"),
                                         all);
        for (const char *other : {"Weekly.CONFIG.ZIP", "Backup (01-Dec-2026).config.zip"})
            QVERIFY(QFile::copy(SettingsFolder() + QStringLiteral("/Snapshot.config.zip"),
                                SettingsFolder() + u'/' + QLatin1String(other)));

        // The state of today, which the restore replaces.
        QVERIFY(QFile::remove(TZelvoFTPConfig::SiteFilePath(QStringLiteral("Archived site"))));
        fForm = OpenForm(fTree.path(QStringLiteral("present/one")),
                         fTree.path(QStringLiteral("present/two")));
        QVERIFY(fForm);
        setState(kPresentColor, true);
        CloseForm(fForm);
        fForm = OpenForm(QString(), QString(), TStart::Restored);
        QVERIFY(fForm);
        QCOMPARE(folderOf(fForm->List(0)), fTree.path(QStringLiteral("present/one")));
        QVERIFY(!archivedStateMisses().isEmpty());

        QString question;
        QString closing;
        QStringList listedAfter;
        bool activeAtStart = false;
        TLoadSaveOptionsFrame *frame = nullptr;
        QStringList shownBefore;
        TSteps steps(
            {{[] { return activeOptions() != nullptr; },
              [&] {
                  TOptionsPagesMain *dialog = activeOptions();
                  activeAtStart = QApplication::activeWindow() == dialog;
                  dialog->TabButton(QStringLiteral("Tools"))
                      ->OnTabClick(dialog->TabButton(QStringLiteral("Tools")));
                  for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
                      if (auto *backup = qobject_cast<TZelvoOptionPageLoadSave *>(page)) {
                          dialog->ScrollIntoView(backup);
                          frame = backup->Frame();
                      }
                  }
              }},
             {[&] { return frame && frame->isVisible() && Settle(); },
              [&] {
                  QListWidget *list = frame->lbFiles;
                  for (int i = 1; i < list->count(); ++i)
                      shownBefore << list->item(i)->text();
                  const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
                  if (!shots.isEmpty())
                      activeOptions()->grab().save(shots
                                                   + QStringLiteral("/configbackup-page.png"));
                  const int row = shownBefore.indexOf(QStringLiteral("Snapshot")) + 1;
                  list->scrollToItem(list->item(row));
                  Click(list->viewport()->mapToGlobal(
                      list->visualItemRect(list->item(row)).center()));
                  Settle();
                  clickDetached(centre(frame->btnLoad));
              }},
             {[] { return ActiveMessage() != nullptr; },
              [&] {
                  TWideMessageForm *message = ActiveMessage();
                  if (auto *label = message->findChild<QLabel *>(QStringLiteral("Message")))
                      question = label->text();
                  if (auto *yes = message->findChild<QPushButton *>(QStringLiteral("Yes")))
                      clickDetached(centre(yes));
              }},
             // The closing message: OK alone.
             {[] {
                  return ActiveMessage() != nullptr
                         && !ActiveMessage()->findChild<QPushButton *>(QStringLiteral("Yes"));
              },
              [&] {
                  if (auto *label = ActiveMessage()->findChild<QLabel *>(QStringLiteral("Message")))
                      closing = label->text();
                  Keys({QStringLiteral("Return")});
              }},
             {[] { return !ActiveMessage() && activeOptions(); },
              [&] {
                  for (int i = 1; i < frame->lbFiles->count(); ++i)
                      listedAfter << frame->lbFiles->item(i)->text();
                  Keys({QStringLiteral("Escape")});
              }}});
        // A safety net only: a step whose condition never holds would keep the dialog open.
        QTimer guard;
        guard.setInterval(120000);
        connect(&guard, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        guard.start();
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        QCOMPARE(steps.Done, 5);
        QVERIFY(activeAtStart);
        QCOMPARE(shownBefore, (QStringList{"Backup (01-Dec-2026)", "Snapshot", "Weekly"}));
        QVERIFY2(question.contains(QStringLiteral("Snapshot")), qPrintable(question));

        // In effect at once, and the state before is kept, listed and named.
        QVERIFY(WaitFor([&] { return archivedStateMisses().isEmpty(); }, 30000));
        QVERIFY2(archivedStateMisses().isEmpty(), qPrintable(archivedStateMisses().join(u", ")));
        QCOMPARE(modeOf(TZelvoFTPConfig::SiteFilePath(QStringLiteral("Archived site"))), 0600);
        const QString kept = TLoadSaveOptionsFrame::ShownName(TConfigBackup::DefaultFileName());
        QVERIFY2(listedAfter.contains(kept), qPrintable(listedAfter.join(u", ")));
        QVERIFY2(closing.contains(kept), qPrintable(closing));

        // Nothing written at the close puts the state before back.
        CloseForm(fForm);
        fForm = OpenForm(QString(), QString(), TStart::Restored);
        QVERIFY(fForm);
        QVERIFY2(archivedStateMisses().isEmpty(), qPrintable(archivedStateMisses().join(u", ")));
    }
};

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TConfigBackupHandTests tests;
        return QTest::qExec(&tests, argc, argv);
    });
}

#include "tst_configbackuphand.moc"
