// The console as a user meets it in the real window: Ctrl+E opens it under the active panel with
// the focus in it, typed text and Return run in the shell, Ctrl+E again from the list closes it.
// With ZELVO_SHOTS_DIR set, a picture of the console after "ls -l" is saved there.
#include "tests/app/handuse.h"

#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/console/tconsole.h"
#include "tools/console/tzelvoconsole.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QTest>

using namespace HandUse;

namespace {

class TConsoleUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
    QByteArray fOldHome;

    TZelvoConsole *console(int side) const
    {
        return fForm->Panel(side)->Tools().LocateToolFrame<TZelvoConsole>();
    }

private slots:
    void initTestCase()
    {
        // A shell without the machine user's start-up files.
        fOldHome = qgetenv("HOME");
        qputenv("HOME", fTree.folder(QStringLiteral("home")).toUtf8());
        qputenv("SHELL", "/bin/bash");
        for (const char *name : {"notes.txt", "photo.jpg", "report.pdf"})
            fTree.file(QStringLiteral("left/") + QLatin1String(name), "some content");
        fTree.folder(QStringLiteral("left/sub"));
        fTree.folder(QStringLiteral("right"));
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
    }
    void cleanupTestCase()
    {
        CloseForm(fForm);
        qputenv("HOME", fOldHome);
    }

    void openTypeClose()
    {
        TZelvoListView *list = fForm->List(0);
        QVERIFY(Click(list->viewport()->mapToGlobal(
            QPoint(list->viewport()->width() / 2, list->viewport()->height() - 8))));
        QVERIFY(WaitFor([this] { return fForm->ActivePanel() == fForm->Panel(0); }));
        QVERIFY(Keys({QStringLiteral("ctrl+e")}));
        QVERIFY(WaitFor([this] { return console(0) != nullptr; }));
        TConsole *shell = console(0)->Console();
        QVERIFY(WaitFor([shell] { return HasFocusWithin(shell); }));
        QVERIFY(WaitFor([shell] { return shell->AtPrompt(); }, 60000));

        QVERIFY(Type(QStringLiteral("echo hi"), 20));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(
            WaitFor([shell] { return shell->toPlainText().split(u'\n').contains(u"hi"); }, 60000));

        QVERIFY(Type(QStringLiteral("ls -l"), 20));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([shell] { return shell->toPlainText().contains(u"report.pdf"); }, 60000));
        QVERIFY(WaitFor([shell] { return shell->AtPrompt(); }, 60000));
        QVERIFY(Settle());
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty())
            QVERIFY(fForm->grab().save(QDir(shots).filePath(QStringLiteral("console.png"))));

        // From the list, Ctrl+E again closes it; the list keeps the focus.
        list->setFocus(Qt::OtherFocusReason);
        QVERIFY(WaitFor([list] { return HasFocusWithin(list); }));
        QVERIFY(Keys({QStringLiteral("ctrl+e")}));
        QVERIFY(WaitFor([this] { return console(0) == nullptr; }));
        QVERIFY(WaitFor([list] { return HasFocusWithin(list); }));
    }
};

} // namespace

std::unique_ptr<QObject> NewConsoleUseTests()
{
    return std::make_unique<TConsoleUseTests>();
}

#include "handuse_console.moc"
