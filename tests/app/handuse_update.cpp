// The update check as a user meets it in the real window: the timed check at the first idle moment
// finds a newer version on a local server and shows the update bar; the bar's button opens the
// download page in the browser (a recorder here); a direct check shows the dialog, whose Info
// button opens the roll-up. With ZELVO_SHOTS_DIR set, a picture of the dialog with a support
// message and the roll-up open is saved there.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tzelvorollup.h"
#include "mainwindow/tupdate.h"
#include "mainwindow/tupdateform.h"
#include "mainwindow/tzelvomainform.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/httptestserver.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QFrame>
#include <QTest>

using namespace HandUse;

namespace {

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class TUpdateUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    THttpTestServer fServer;
    std::unique_ptr<TZelvoMainForm> fForm;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        QVERIFY(QDir().mkpath(fTree.path(QStringLiteral("left"))));
        QVERIFY(fServer.Start());
        QVERIFY(fServer.Put(
            QStringLiteral("pad.xml"),
            "<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Name>Zelvo"
            "</Program_Name><Program_Version>99.0</Program_Version><Program_Release_Status>"
            "Major Update</Program_Release_Status><Program_Change_Info>A new look"
            "</Program_Change_Info></Program_Info><Web_Info><Download_URLs>"
            "<Primary_Download_URL>"
                + fServer.Url(QStringLiteral("/download/zelvo.tar.xz")).toUtf8()
                + "</Primary_Download_URL></Download_URLs></Web_Info>"
                  "<ZelvoChanges>- Network connections- Update check- Faster lists</ZelvoChanges>"
                  "<Message>The servers move on Monday.\\nPlease update before.<ID>5</ID>"
                  "<Caption>Planned maintenance</Caption><URLCaption>Read more</URLCaption>"
                  "<URL>"
                + fServer.Url(QStringLiteral("/news")).toUtf8()
                + "</URL></Message></XML_DIZ_INFO>"));
        QVERIFY(fServer.Put(QStringLiteral("software.xml"),
                            "<Software><Zelvo5><MAIN>"
                                + fServer.Url(QStringLiteral("/pad.xml")).toUtf8()
                                + "</MAIN></Zelvo5></Software>"));
        qputenv("ZELVO_UPDATE_INDEX", fServer.Url(QStringLiteral("/software.xml")).toUtf8());
        QFile::remove(SettingsFolder() + QStringLiteral("/ZelvoUpd.xml"));
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("left")));
        QVERIFY(fForm);
    }
    void cleanupTestCase()
    {
        qputenv("ZELVO_UPDATE_INDEX", QByteArray());
        CloseForm(fForm);
    }

    void timedCheckShowsTheBar()
    {
        QVERIFY(WaitFor([this] { return fForm->UpdateBar()->isVisible(); }, 120000));
        QVERIFY(fServer.Log().contains("GET /pad.xml"));
        QCOMPARE(fForm->UpdateBar()->Caption(),
                 QStringLiteral("An update to Zelvo version 99.0 is available."));
        QCOMPARE(fForm->InstallUpdateButton()->Caption(), QStringLiteral("Open download page"));
        QVERIFY(fForm->InstallUpdateButton()->isVisible());
        // The timed check showed no dialog of its own.
        QVERIFY(!QApplication::activeModalWidget());
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty())
            fForm->grab().save(shots + QStringLiteral("/update-bar.png"));
    }

    void barButtonOpensTheDownloadPage()
    {
        // A dialog here would be a fault: it is closed so that the case ends.
        bool dialog = false;
        QTimer guard;
        connect(&guard, &QTimer::timeout, this, [&] {
            if (auto *form = qobject_cast<TUpdateForm *>(QApplication::activeModalWidget())) {
                dialog = true;
                form->reject();
            }
        });
        guard.start(50);
        TFakeDesktop desktop;
        desktop.addRecorder(QStringLiteral("xdg-open"));
        // The bar may still be laying out where it appeared: the click waits for it to rest.
        QVERIFY(Settle());
        QVERIFY(fForm->InstallUpdateButton()->isVisible());
        const qsizetype indexFetches = fServer.Log().count("GET /software.xml");
        QVERIFY(Click(centreOf(fForm->InstallUpdateButton())));
        // A new check fetches both documents first: a loaded machine takes its time.
        QVERIFY2(WaitFor([&] { return fServer.Log().count("GET /software.xml") > indexFetches; },
                         120000),
                 "the click started no check");
        QVERIFY(WaitFor([&] { return desktop.started(QStringLiteral("xdg-open")); }, 120000));
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")),
                 QStringList{fServer.Url(QStringLiteral("/download/zelvo.tar.xz"))});
        QVERIFY(!fServer.Log().contains("GET /download"));
        QVERIFY(!dialog);
    }

    void infoOpensTheRollUp()
    {
        // The message was taken by the timed check: a fresh state shows it again.
        QFile::remove(SettingsFolder() + QStringLiteral("/ZelvoUpd.xml"));
        bool closedFirst = false;
        bool openAfter = false;
        bool message = false;
        TSteps steps({
            {[] { return ActiveDialog("UpdateForm") != nullptr; },
             [&] {
                 auto *form = qobject_cast<TUpdateForm *>(QApplication::activeModalWidget());
                 closedFirst = !form->ZelvoRollUp1->IsOpen();
                 message = form->pnlMessage->isVisible();
                 Click(centreOf(form->AeroButton2));
             }},
            {[] {
                 auto *form = qobject_cast<TUpdateForm *>(ActiveDialog("UpdateForm"));
                 return form && form->ZelvoRollUp1->IsOpen();
             },
             [&] {
                 auto *form = qobject_cast<TUpdateForm *>(QApplication::activeModalWidget());
                 openAfter = true;
                 const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
                 if (!shots.isEmpty())
                     form->grab().save(shots + QStringLiteral("/update-dialog.png"));
                 Click(centreOf(form->AeroButton3));
             }},
        });
        // A safety net: a step that cannot act must not leave the dialog open for good.
        QTimer::singleShot(60000, this, [] {
            if (auto *form = qobject_cast<TUpdateForm *>(QApplication::activeModalWidget()))
                form->reject();
        });
        fForm->UpdateTimer(false);
        QVERIFY(WaitFor([&] { return steps.Done == 2 && !QApplication::activeModalWidget(); }));
        QVERIFY(closedFirst);
        QVERIFY(message);
        QVERIFY(openAfter);
    }
};

std::unique_ptr<QObject> NewUpdateUseTests()
{
    return std::make_unique<TUpdateUseTests>();
}

#include "handuse_update.moc"
