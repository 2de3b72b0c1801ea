// The console as a user meets it in the real window: Ctrl+E opens it under the active panel with
// the focus in it, typed text and Return run in the shell, Ctrl+E again from the list closes it.
// The caption names the folder the shell is in, whichever side moved it.
// With ZELVO_SHOTS_DIR set, a picture of the console after "ls -l" is saved there.
#include "tests/app/handuse.h"

#include "controls/taeropanel.h"
#include "filesystem/tzelvofile.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/console/tconsole.h"
#include "tools/console/tzelvoconsole.h"
#include "tools/console/tzelvoconsoletoolframe.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QScopeGuard>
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

    QString caption(int side) const
    {
        TZelvoConsole *tool = console(side);
        return tool ? tool->Frame()->Header()->Caption() : QString();
    }

    QString listFolder(int side) const
    {
        const TZelvoFile *folder = fForm->List(side)->FolderItem();
        return folder ? folder->GetFileSystemPath() : QString();
    }

    // The keyboard's item: Return acts on it (a click would start renaming a marked one).
    static bool focusItem(TZelvoListView *list, const QString &name)
    {
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (list->GetFiles(i) && list->GetFiles(i)->GetName() == name)
                list->SetFocusedItem(list->Item(i));
        }
        return FocusedName(list) == name;
    }

    bool openConsole(int side)
    {
        TZelvoListView *list = fForm->List(side);
        return Click(list->viewport()->mapToGlobal(
                   QPoint(list->viewport()->width() / 2, list->viewport()->height() - 8)))
               && WaitFor([this, side] { return fForm->ActivePanel() == fForm->Panel(side); })
               && Keys({QStringLiteral("ctrl+e")})
               && WaitFor([this, side] { return console(side) != nullptr; })
               && WaitFor([this, side] { return console(side)->Console()->AtPrompt(); });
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

    // Return on a folder in the list and "cd .." in the shell: the caption names the new folder
    // each time, as pwd does.
    void captionFollowsFolder()
    {
        const QString left = fTree.path(QStringLiteral("left"));
        const QString sub = fTree.path(QStringLiteral("left/sub"));
        const auto in = [](const QString &folder) {
            return QStringLiteral("Console in ") + folder;
        };
        QCOMPARE(listFolder(0), left);
        QVERIFY(openConsole(0));
        const auto close = qScopeGuard([this] {
            if (console(0))
                console(0)->CloseFrame(false);
        });
        TConsole *shell = console(0)->Console();
        QCOMPARE(caption(0), in(left));

        TZelvoListView *list = fForm->List(0);
        list->setFocus(Qt::OtherFocusReason);
        QVERIFY(WaitFor([list] { return HasFocusWithin(list); }));
        QVERIFY(focusItem(list, QStringLiteral("sub")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([&] { return listFolder(0) == sub; }));
        QVERIFY(WaitFor([&] { return shell->Directory() == sub; }));
        QCOMPARE(caption(0), in(sub));

        shell->setFocus(Qt::OtherFocusReason);
        QVERIFY(WaitFor([shell] { return HasFocusWithin(shell) && shell->AtPrompt(); }));
        QVERIFY(Type(QStringLiteral("cd .."), 20));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([&] { return listFolder(0) == left; }));
        QCOMPARE(shell->Directory(), left);
        QCOMPARE(caption(0), in(left));
    }
};

} // namespace

std::unique_ptr<QObject> NewConsoleUseTests()
{
    return std::make_unique<TConsoleUseTests>();
}

#include "handuse_console.moc"
