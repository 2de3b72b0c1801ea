// Opening files from the list as a user does, by Enter or a double click: a file that nothing
// opens is never passed over in silence (a message tells why), and a launcher starts its program
// only from a place the user or the system trusts. Copying, pasting and deleting from the list.
//
// The opener is a stand-in first on PATH that answers as the desktop's opener does where no
// program is set for any type: "file '...' does not exist" with code 2, else "no method available
// for opening '...'" with code 3. The real one would try whatever browsers and viewers the
// machine happens to have, and a test must not start them.
#include "tests/app/handuse.h"

#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tconfirmationform.h"
#include "operations/ui/toperationdialog.h"
#include "panel/tzelvolistview.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// "Counting..."
constexpr int kTextCounting = 41202;

// Reads and answers every dialog the program shows while it lives, as a user does, once the
// dialog has the keyboard: a message box with Enter on its default button, the operation dialog
// with Enter (go), the overwrite question with Esc (no). A dialog runs a loop of its own, so the
// watching happens on a timer inside that loop.
class TDialogWatcher : public QObject
{
public:
    TDialogWatcher()
    {
        connect(&fTimer, &QTimer::timeout, this, &TDialogWatcher::look);
        fTimer.start(20);
    }

    // The operation dialog is cancelled, its totals and the line beside its buttons kept.
    bool cancelOperations = false;
    QStringList operationTexts;
    QStringList texts;  // of the message boxes
    QStringList labels; // of the overwrite question: name, type, size and date, upper then lower
    QList<QImage> pictures; // of the overwrite question's items, upper then lower
    bool answeredByHand = true;

private:
    void look()
    {
        QPointer<QDialog> dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        fTimer.stop();
        QString key = QStringLiteral("Return");
        if (qobject_cast<TWideMessageForm *>(dialog)) {
            const auto *message = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            texts << (message ? message->text() : dialog->windowTitle());
        } else if (auto *operation = qobject_cast<TOperationDialog *>(dialog);
                   operation && cancelOperations) {
            // The totals once counted, and the line beside the buttons; then cancelled.
            HandUse::WaitFor([operation] {
                return operation->TotalsLabel()->text() != GetLangText(kTextCounting);
            });
            operationTexts << operation->TotalsLabel()->text()
                           << (operation->UndoWarning()->isVisible()
                                   ? operation->UndoWarning()->text()
                                   : QString());
            key = QStringLiteral("Escape");
        } else if (qobject_cast<TConfirmationForm *>(dialog)) {
            const auto label = [&dialog](const char *name) {
                return dialog->findChild<QLabel *>(QLatin1String(name));
            };
            for (const char *name : {"TargetLabel1",
                                     "TargetLabel1a",
                                     "TargetLabel2",
                                     "SourceLabel1",
                                     "SourceLabel1a",
                                     "SourceLabel2"})
                labels << (label(name) ? label(name)->text() : QString());
            for (const char *name : {"TargetIcon", "SourceIcon"})
                pictures << (label(name) ? label(name)->pixmap().toImage() : QImage());
            key = QStringLiteral("Escape");
        }
        if (!HandUse::WaitFor([dialog] { return !dialog || dialog->isActiveWindow(); })
            || !HandUse::Keys({key})) {
            answeredByHand = false;
            if (dialog)
                dialog->reject();
        }
        fTimer.start();
    }

    QTimer fTimer;
};

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size()
           && file.setPermissions(permissions);
}

const QFile::Permissions kReadWrite
    = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kExecutable
    = kReadWrite | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

class TOpenUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fOpenerLog = fTree.path(QStringLiteral("opener.log"));
        QVERIFY(writeFile(fTree.path(QStringLiteral("bin/xdg-open")),
                          "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(fOpenerLog)
                              + "'\n"
                                "if [ ! -e \"$1\" ]; then\n"
                                "    echo \"xdg-open: file '$1' does not exist\" >&2\n"
                                "    exit 2\n"
                                "fi\n"
                                "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                "exit 3\n",
                          kExecutable));
        // The user's places: the applications folder below the data folder, and the desktop
        // folder that user-dirs.dirs names.
        fTree.folder(QStringLiteral("data/applications"));
        fTree.folder(QStringLiteral("Desktop"));
        fTree.folder(QStringLiteral("files"));
        fTree.folder(QStringLiteral("other"));
        QVERIFY(writeFile(fTree.path(QStringLiteral("config/user-dirs.dirs")),
                          "XDG_DESKTOP_DIR=\""
                              + QFile::encodeName(fTree.path(QStringLiteral("Desktop"))) + "\"\n",
                          kReadWrite));
        for (const char *name : {"PATH", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            fEnvironment.append({name, qgetenv(name)});
        qputenv("PATH",
                QFile::encodeName(fTree.path(QStringLiteral("bin"))) + ':' + qgetenv("PATH"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(fTree.path(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fTree.path(QStringLiteral("config"))));
    }
    void cleanupTestCase()
    {
        for (const auto &[name, value] : std::as_const(fEnvironment))
            qputenv(name, value);
    }

    void openingAFile_data()
    {
        QTest::addColumn<QString>("folder"); // below the test's tree
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "file", "broken link", "launcher"
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("how");     // "Enter", "double click"
        QTest::addColumn<QString>("message"); // what the message says; empty: none, it starts

        const auto row = [](const char *tag,
                            const QString &folder,
                            const QString &name,
                            const QString &kind,
                            bool executable,
                            const QString &how,
                            const QString &message) {
            QTest::newRow(tag) << folder << name << kind << executable << how << message;
        };
        row("a type no program is set for, Enter",
            "files",
            "notes.zq9",
            "file",
            false,
            "Enter",
            "No program is set to open notes.zq9");
        row("a type no program is set for, double click",
            "files",
            "plan.zq9",
            "file",
            false,
            "double click",
            "No program is set to open plan.zq9");
        row("a link that leads nowhere, double click",
            "files",
            "gone.txt",
            "broken link",
            false,
            "double click",
            "gone.txt cannot be opened: No such file or directory");
        row("a launcher not marked executable, Enter",
            "data/applications",
            "tool.desktop",
            "launcher",
            false,
            "Enter",
            "tool.desktop is not started");
        row("an executable launcher in a plain folder, double click",
            "files",
            "tool.desktop",
            "launcher",
            true,
            "double click",
            "tool.desktop is not started");
        row("an executable launcher in the applications folder, Enter",
            "data/applications",
            "tool.desktop",
            "launcher",
            true,
            "Enter",
            QString());
        row("an executable launcher on the desktop, double click",
            "Desktop",
            "tool.desktop",
            "launcher",
            true,
            "double click",
            QString());
    }
    void openingAFile()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, executable);
        QFETCH(QString, how);
        QFETCH(QString, message);
        const QString path = fTree.path(folder + u'/' + name);
        const QString started = fTree.path(QStringLiteral("started"));
        QFile::remove(path);
        QFile::remove(started);
        QFile::remove(fOpenerLog);
        const auto tidy = qScopeGuard([path] { QFile::remove(path); });
        if (kind == u"broken link") {
            QVERIFY(QFile::link(fTree.path(folder + QStringLiteral("/missing.txt")), path));
        } else if (kind == u"launcher") {
            QVERIFY(writeFile(path,
                              "[Desktop Entry]\nType=Application\nName=Tool\nExec=touch \""
                                  + QFile::encodeName(started) + "\"\n",
                              executable ? kExecutable : kReadWrite));
        } else {
            QVERIFY(writeFile(path, "some words", kReadWrite));
        }

        TDialogWatcher watcher;
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(fTree.path(folder), fTree.path(QStringLiteral("other")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        TZelvoListView *list = form->List(0);
        const QPoint point = HandUse::ItemPoint(list, name);
        QVERIFY2(!point.isNull(), qPrintable(name + QStringLiteral(" is not listed")));
        if (how == u"Enter") {
            QVERIFY(HandUse::Click(point));
            QCOMPARE(HandUse::FocusedName(list), name);
            QVERIFY(HandUse::Keys({QStringLiteral("Return")}));
        } else {
            QVERIFY(HandUse::Xdo({QStringLiteral("mousemove"),
                                  QString::number(point.x()),
                                  QString::number(point.y()),
                                  QStringLiteral("click"),
                                  QStringLiteral("--repeat"),
                                  QStringLiteral("2"),
                                  QStringLiteral("--delay"),
                                  QStringLiteral("80"),
                                  QStringLiteral("1")}));
        }

        if (message.isEmpty()) {
            QVERIFY2(HandUse::WaitFor([&] { return QFile::exists(started); }),
                     qPrintable(watcher.texts.join(u'\n')));
        } else {
            QVERIFY(HandUse::WaitFor([&] { return !watcher.texts.isEmpty(); }));
            QVERIFY2(watcher.texts.first().contains(message), qPrintable(watcher.texts.first()));
            QVERIFY(watcher.answeredByHand);
            QVERIFY(!QFile::exists(started));
        }
        // The open is over: nothing more is shown, and a launcher never went to the opener.
        QVERIFY(HandUse::WaitFor([] { return TShellExecuter::LiveCount() == 0; }));
        QVERIFY(HandUse::Settle());
        QCOMPARE(watcher.texts.size(), message.isEmpty() ? 0 : 1);
        // Only a plain file goes to the opener; a launcher is never handed on.
        QCOMPARE(QFile::exists(fOpenerLog), kind == u"file");
        QVERIFY(form->isVisible());
    }

    // Copying a file onto another version of it: the question shows each version's size in
    // bytes (10 and 11 bytes never read alike), its date, its type and its own picture, as the
    // list hands its items on.
    void copyingOntoAnotherVersion()
    {
        const QString older = fTree.file(QStringLiteral("versions/to/notes.txt"), "0123456789");
        const QString newer = fTree.file(QStringLiteral("versions/from/notes.txt"), "0123456789A");
        QFile file(older);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                 QFileDevice::FileModificationTime));
        file.close();

        TDialogWatcher watcher;
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(QFileInfo(newer).path(), QFileInfo(older).path());
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        const QPoint point = HandUse::ItemPoint(form->List(0), QStringLiteral("notes.txt"));
        QVERIFY(!point.isNull());
        QVERIFY(HandUse::Click(point));
        QVERIFY(HandUse::Keys({QStringLiteral("F5")}));
        QVERIFY(HandUse::WaitFor([&] { return !watcher.labels.isEmpty(); }));
        QVERIFY(watcher.answeredByHand);

        const QString type = QMimeDatabase().mimeTypeForFile(newer).comment();
        QCOMPARE(watcher.labels,
                 QStringList({QStringLiteral("notes.txt"),
                              u'(' + type + u')',
                              FormatLangText(
                                  GetLangText(40152),
                                  {QStringLiteral("10 bytes"), DiskFileFromPath(older)->DateStr()}),
                              QStringLiteral("notes.txt"),
                              u'(' + type + u')',
                              FormatLangText(GetLangText(40152),
                                             {QStringLiteral("11 bytes"),
                                              DiskFileFromPath(newer)->DateStr()})}));
        QVERIFY(!type.isEmpty() && type != QLatin1String("unknown"));
        // Both the same kind of file: the same picture, a picture, and not a folder's.
        QCOMPARE(watcher.pictures.size(), 2);
        QVERIFY(!watcher.pictures.first().isNull());
        QCOMPARE(watcher.pictures.last(), watcher.pictures.first());
        QVERIFY(watcher.pictures.first()
                != QIcon::fromTheme(QStringLiteral("folder")).pixmap(32, 32).toImage());
        // Answered no: the older version stays.
        QVERIFY(HandUse::WaitFor([] { return TShellExecuter::LiveCount() == 0; }));
        QVERIFY(HandUse::Settle());
        QFile kept(older);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("0123456789"));
    }

    // Ctrl+V of files another program copied from several folders: they arrive side by side
    // (a folder among them with what it holds), never in copies of the folders they came from.
    void pastingFilesOfSeveralFolders()
    {
        TempTree tree;
        const QString a1 = tree.file(QStringLiteral("Sel/a1.txt"), "a1");
        const QString inner = tree.folder(QStringLiteral("Sel/inner"));
        tree.file(QStringLiteral("Sel/inner/deep.txt"), "deep");
        const QString cv = tree.file(QStringLiteral("Café/résumé.txt"), "cv");
        const QString to = tree.folder(QStringLiteral("to"));

        TDialogWatcher watcher;
        std::unique_ptr<TZelvoMainForm> form = HandUse::OpenForm(to, tree.path());
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        TZelvoListView *list = form->List(0);
        list->setFocus();
        QVERIFY(HandUse::WaitFor([list] { return list->hasFocus(); }));
        auto *copied = new QMimeData;
        QByteArray uris;
        for (const QString &path : {a1, inner, cv})
            uris += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
        copied->setData(QStringLiteral("text/uri-list"), uris);
        QGuiApplication::clipboard()->setMimeData(copied);

        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+v")}));
        QVERIFY(HandUse::WaitFor(
            [&] { return GlobalOperationHandler()->ProcessCount() == 0 && !QDir(to).isEmpty(); }));
        QVERIFY(watcher.answeredByHand);
        QVERIFY2(watcher.texts.isEmpty(), qPrintable(watcher.texts.join(u'\n')));
        QCOMPARE(QDir(to).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{QStringLiteral("a1.txt"),
                              QStringLiteral("inner"),
                              QStringLiteral("résumé.txt")}));
        QCOMPARE(tree.read(QStringLiteral("to/a1.txt")), QByteArray("a1"));
        QCOMPARE(tree.read(QStringLiteral("to/inner/deep.txt")), QByteArray("deep"));
        QCOMPARE(tree.read(QStringLiteral("to/résumé.txt")), QByteArray("cv"));
        // Copied, not moved.
        QVERIFY(QFile::exists(a1) && QFile::exists(cv));
    }

    // The delete question says where the items go, and counts one file as one file.
    void deleting_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("totals");
        QTest::addColumn<QString>("where");
        QTest::newRow("F8, one file")
            << "F8" << QStringList{QStringLiteral("one.txt")}
            << QStringLiteral("1 file, 0 folders, ") << QStringLiteral("go to the trash");
        QTest::newRow("Shift+F8, one file")
            << "shift+F8" << QStringList{QStringLiteral("one.txt")}
            << QStringLiteral("1 file, 0 folders, ") << QStringLiteral("deleted for good");
        QTest::newRow("F8, a file and a folder")
            << "F8" << QStringList{QStringLiteral("box"), QStringLiteral("one.txt")}
            << QStringLiteral("1 file, 1 folder, ") << QStringLiteral("go to the trash");
    }
    void deleting()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, names);
        QFETCH(QString, totals);
        QFETCH(QString, where);
        TempTree tree;
        tree.file(QStringLiteral("one.txt"), "some words");
        tree.file(QStringLiteral("two.txt"), "more words");
        tree.folder(QStringLiteral("box"));

        TDialogWatcher watcher;
        watcher.cancelOperations = true;
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(), fTree.path(QStringLiteral("other")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        for (const QString &name : std::as_const(names)) {
            const QPoint point = HandUse::ItemPoint(form->List(0), name);
            QVERIFY(!point.isNull());
            QVERIFY(HandUse::Click(point, 1, {QStringLiteral("ctrl")}));
        }
        QCOMPARE(HandUse::SelectedNames(form->List(0)), names);
        QVERIFY(HandUse::Keys({keys}));
        QVERIFY(HandUse::WaitFor([&] { return !watcher.operationTexts.isEmpty(); }));
        QVERIFY(watcher.answeredByHand);
        QVERIFY2(watcher.operationTexts.first().startsWith(totals),
                 qPrintable(watcher.operationTexts.first()));
        QVERIFY2(watcher.operationTexts.last().contains(where),
                 qPrintable(watcher.operationTexts.last()));
        // Cancelled: everything is still there.
        QVERIFY(HandUse::Settle());
        for (const QString &name : std::as_const(names))
            QVERIFY(tree.exists(name));
    }

    // Enter on an archive whose names are encrypted asks for its password: a wrong one is said
    // and lists nothing, Cancel lists nothing, Enter asks again, and the right one lists it.
    void openingAnArchiveWithEncryptedNames()
    {
        TempTree tree;
        tree.file(QStringLiteral("src/top.txt"), "top");
        tree.file(QStringLiteral("src/docs/a.txt"), "alpha");
        const QString archive = tree.folder(QStringLiteral("box")) + QStringLiteral("/names.7z");
        QProcess zip;
        zip.setWorkingDirectory(tree.path(QStringLiteral("src")));
        zip.start(QStringLiteral("7z"),
                  {"a", "-bd", "-psecret", "-mhe=on", archive, "top.txt", "docs"});
        QVERIFY(zip.waitForFinished(120000) && zip.exitCode() == 0);

        std::unique_ptr<TZelvoMainForm> form = HandUse::OpenForm(
            tree.path(QStringLiteral("box")), fTree.path(QStringLiteral("other")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        TZelvoListView *list = form->List(0);
        const QString caption = TZelvo7ZipArchive::PasswordCaption(archive);
        const auto messageText = [] {
            const auto *label
                = HandUse::ActiveMessage()->findChild<QLabel *>(QStringLiteral("Message"));
            return label ? label->text() : QStringLiteral("<message>");
        };
        // Enter on the archive; typed goes into the password dialog (empty: Escape). Answers
        // what the message box then says (empty: none came before the archive was listed).
        const auto enter = [&](const QString &typed) -> QString {
            // A click on the focused item would start renaming it.
            if (HandUse::FocusedName(list) != u"names.7z") {
                const QPoint point = HandUse::ItemPoint(list, QStringLiteral("names.7z"));
                if (point.isNull() || !HandUse::Click(point))
                    return QStringLiteral("<no archive item>");
            }
            form->activateWindow();
            list->setFocus();
            if (!HandUse::WaitFor([list] { return list->hasFocus(); }))
                return QStringLiteral("<the list lost the keyboard>");
            QString said;
            bool asked = false;
            HandUse::TSteps steps(
                {{[&caption] {
                      const auto *dialog
                          = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                      return HandUse::ActiveMessage()
                             || (dialog && dialog->isActiveWindow()
                                 && dialog->windowTitle() == caption);
                  },
                  [&] {
                      if (HandUse::ActiveMessage()) {
                          said = QStringLiteral("<not asked> ") + messageText();
                          HandUse::Keys({QStringLiteral("Return")});
                          return;
                      }
                      asked = true;
                      if (typed.isEmpty()) {
                          HandUse::Keys({QStringLiteral("Escape")});
                          return;
                      }
                      HandUse::Type(typed, 30);
                      HandUse::Keys({QStringLiteral("Return")});
                  }},
                 {[&asked] { return asked && HandUse::ActiveMessage() != nullptr; },
                  [&] {
                      said = messageText();
                      HandUse::Keys({QStringLiteral("Return")});
                  }}});
            if (!HandUse::Keys({QStringLiteral("Return")}))
                return QStringLiteral("<Enter not sent>");
            if (!HandUse::WaitFor([&] {
                    return steps.Done == 2
                           || (steps.Done == 1
                               && (!asked
                                   || !HandUse::ItemPoint(list, QStringLiteral("top.txt"))
                                           .isNull()));
                })) {
                const QWidget *modal = QApplication::activeModalWidget();
                return QStringLiteral("<nothing happened: %1 steps, asked %2, modal \"%3\" active "
                                      "%4, focused %5>")
                    .arg(steps.Done)
                    .arg(asked)
                    .arg(modal ? modal->windowTitle() : QString())
                    .arg(modal && modal->isActiveWindow())
                    .arg(HandUse::FocusedName(list));
            }
            return said;
        };

        QString said = enter(QStringLiteral("wrong"));
        QVERIFY2(said.contains(QLatin1String("password is wrong")), qPrintable(said));
        QVERIFY(HandUse::ItemPoint(list, QStringLiteral("top.txt")).isNull());
        said = enter(QString());
        QVERIFY2(said.contains(QLatin1String("listed only with its password")), qPrintable(said));
        QVERIFY(HandUse::ItemPoint(list, QStringLiteral("top.txt")).isNull());
        said = enter(QStringLiteral("secret"));
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QVERIFY(!HandUse::ItemPoint(list, QStringLiteral("docs")).isNull());
        QVERIFY(HandUse::Settle());
        QVERIFY(!HandUse::ActiveMessage());
    }

private:
    TempTree fTree;
    QString fOpenerLog;
    QList<std::pair<const char *, QByteArray>> fEnvironment;
};

std::unique_ptr<QObject> NewOpenUseTests()
{
    return std::make_unique<TOpenUseTests>();
}

#include "handuse_open.moc"
