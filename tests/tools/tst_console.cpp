// The console control over real shells (bash and dash) in a pseudo-terminal: what typing shows
// and sends, what output looks like, the folder kept in step both ways (hostile names included),
// interrupting, ending and destroying with no process left behind.
#include "foundation/tmirelthread.h"
#include "platform/pseudoterminal.h"
#include "tests/common/temptree.h"
#include "tools/console/tconsole.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <sys/stat.h>

namespace {

// The processes of a session that are alive (zombies are no longer anybody's).
QList<int> livingInSession(qint64 session)
{
    // Tests ask the kernel through /proc instead of the console, so the result does not depend on
    // what the control believes about its own shell.
    QList<int> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        // Folders such as "sys" or "self" fail the conversion and are passed over; what remains
        // are process numbers.
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this open, so a failed open means it is gone,
        // not that the test failed.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name stands in parentheses and may itself hold blanks or a ')', so the split
        // begins two characters after the last one. "42 (a b) S 1 42 42 ..." gives S, 1, 42, 42:
        // index 0 is the state and index 3 the session.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 3 && fields[0] != "Z" && fields[3].toLongLong() == session)
            found.append(pid);
    }
    return found;
}

// The names of the shell's children.
QStringList childrenOf(qint64 pid)
{
    // The kernel lists direct children only, as numbers with blanks between. A blank at the end
    // leaves an empty piece, which the isEmpty test below drops.
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QStringList names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &child : file.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
        if (!child.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

// The working directory as the kernel has it, with symbolic links resolved. A shell that entered a
// link therefore reports the link's target, which folders() relies on.
QString shellFolder(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

} // namespace

// Each test builds its own console and real shell, drives it with key events and polls with the
// QTRY macros, because the shell answers in its own time. The temporary tree and HOME are shared
// by all tests and data rows, so whatever one leaves there the next will find.
class tst_Console : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Null until a test makes a console and again after cleanup(); console(), text() and
    // lastLine() may be used only in between.
    std::unique_ptr<TConsole> fConsole;
    // Raised by the handler that initTestCase() sets and never put back to zero, so a test
    // compares it with a value it took earlier.
    int fThreadErrors = 0;

    TConsole *console() const { return fConsole.get(); }
    QString text() const { return fConsole->toPlainText(); }
    QString lastLine() const { return fConsole->document()->lastBlock().text(); }

    // A console running shell in folder, waiting at its first prompt.
    void start(const QString &shell, const QString &folder = QString())
    {
        // Assigning also destroys a console left from before, which ending() uses when it starts a
        // second shell in the same test.
        fConsole = std::make_unique<TConsole>();
        fConsole->resize(600, 300);
        fConsole->show();
        // The folder is set before the shell runs so that the shell begins there, without a cd
        // showing up in the text.
        fConsole->SetDirectory(folder.isEmpty() ? fTree.path() : folder);
        fConsole->RC_Run(shell);
        QTRY_VERIFY(fConsole->AtPrompt());
    }
    // Types a line and waits until the shell is back at its prompt.
    void run(const QString &line)
    {
        // The spy must exist before Return is pressed, or the end of a quick command could go
        // uncounted.
        QSignalSpy ended(fConsole.get(), &TConsole::OnConsoleComplete);
        type(line);
        QTest::keyClick(fConsole.get(), Qt::Key_Return);
        // AtPrompt alone could still be true from before the command began, so the completion
        // signal is needed as well.
        QTRY_VERIFY(ended.count() > 0 && fConsole->AtPrompt());
    }
    // Puts the caret at the end first, because keys in an earlier line change nothing. It does not
    // press Return: tests do that themselves when the command will not come straight back to a
    // prompt and run() would wait in vain.
    void type(const QString &line)
    {
        QTextCursor caret = fConsole->textCursor();
        caret.movePosition(QTextCursor::End);
        fConsole->setTextCursor(caret);
        QTest::keyClicks(fConsole.get(), line);
    }
    QStringList lines() const { return text().split(u'\n'); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // No start-up files of the machine's user: a known prompt and a quick start.
        qputenv("HOME", fTree.folder(QStringLiteral("home")).toUtf8());
        // An interactive dash reads the file that ENV names, so it has to be gone before the first
        // shell starts.
        qunsetenv("ENV");
        TMirelThread::SetExceptionHandler(
            [this](TMirelThread *, std::exception_ptr) { ++fThreadErrors; });
    }
    // The handler captures this object, so it is taken away before the object goes.
    void cleanupTestCase() { TMirelThread::SetExceptionHandler({}); }
    void cleanup()
    {
        fConsole.reset();
        // Only bashPromptAndSecret() writes this file; left in the shared HOME it would change the
        // prompt of every later bash. For the other tests there is nothing to remove and the
        // result is ignored.
        QFile::remove(fTree.path() + QStringLiteral("/home/.bashrc"));
    }

    void typing_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::newRow("bash") << QStringLiteral("bash");
        QTest::newRow("dash") << QStringLiteral("dash");
    }
    // "echo hi" shows the command once and hi once; Return alone gives a new prompt; "CLS" and
    // "clear" empty the control; Backspace at the input start and keys in an earlier line change
    // nothing.
    void typing()
    {
        QFETCH(QString, shell);
        start(shell);
        // Nothing is typed yet, so the last line is the bare prompt. With "$ " as prompt, the
        // command line expected below is "$ echo hi".
        const QString prompt = lastLine();
        QVERIFY(!prompt.isEmpty());

        run(QStringLiteral("echo hi"));
        QCOMPARE(lines().count(prompt + QStringLiteral("echo hi")), 1);
        // The list is searched for whole lines, so the "hi" within the command line does not
        // count.
        QCOMPARE(lines().count(QStringLiteral("hi")), 1);
        QCOMPARE(console()->TextBuffer(), QStringLiteral("echo hi"));
        QCOMPARE(console()->LastCommand(), QStringLiteral("echo hi\n"));

        const int blocks = console()->blockCount();
        run(QString());
        QCOMPARE(console()->blockCount(), blocks + 1);
        QCOMPARE(lastLine(), prompt);

        const QString before = text();
        QTest::keyClick(console(), Qt::Key_Backspace);
        QCOMPARE(text(), before);
        QTextCursor earlier = console()->textCursor();
        // Position 2 lies in the first line, far in front of the current input, so the three kinds
        // of key that follow must all be refused.
        earlier.setPosition(2);
        console()->setTextCursor(earlier);
        QTest::keyClicks(console(), QStringLiteral("zz"));
        QTest::keyClick(console(), Qt::Key_Backspace);
        QTest::keyClick(console(), Qt::Key_Delete);
        QCOMPARE(text(), before);

        for (const QString &clear : {QStringLiteral("CLS"), QStringLiteral("clear")}) {
            run(QStringLiteral("echo one"));
            run(clear);
            QCOMPARE(text(), prompt);
            QCOMPARE(console()->blockCount(), 1);
        }
    }

    void output_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("line");
        const QString wide(2048, u'x');
        for (const char *shell : {"bash", "dash"}) {
            const QString name = QString::fromLatin1(shell);
            // tr makes an x of each zero byte, and the closing echo ends the line so that the next
            // prompt does not join it.
            QTest::addRow("%s: 2,048 bytes at once", shell)
                << name << QStringLiteral("head -c 2048 /dev/zero | tr '\\0' x; echo") << wide;
            // The shell's own pause makes two reads of the one character.
            QTest::addRow("%s: character over two reads", shell)
                << name << QStringLiteral("printf '\\342\\202'; sleep 0.3; printf '\\254\\n'")
                << QStringLiteral("\u20ac");
            // Octal 351 is the byte E9. Followed by a line end it is no valid UTF-8, and in
            // Windows-1252 it stands for é.
            QTest::addRow("%s: Windows-1252 byte", shell)
                << name << QStringLiteral("printf '\\351\\n'") << QStringLiteral("\u00e9");
            QTest::addRow("%s: carriage return", shell)
                << name << QStringLiteral("printf 'a\\rb\\n'") << QStringLiteral("b");
            QTest::addRow("%s: overwrite keeps the rest", shell)
                << name << QStringLiteral("printf 'abc\\rX\\n'") << QStringLiteral("Xbc");
        }
    }
    void output()
    {
        QFETCH(QString, shell);
        QFETCH(QString, command);
        QFETCH(QString, line);
        start(shell);
        run(command);
        // On failure the text is printed percent-encoded, so control characters and stray bytes
        // can be seen in the message.
        QVERIFY2(lines().contains(line), qPrintable(text().toUtf8().toPercentEncoding(" \n#$'")));
    }

    // Output arriving while the user types goes in front of the typed text.
    void outputBeforeTypedText()
    {
        const QString fifo = fTree.path(QStringLiteral("later"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        start(QStringLiteral("dash"));
        // The subshell blocks on the pipe while "&" gives the prompt back, so run() can return.
        // Its first, empty echo ends the prompt's line, which leaves "late" on a line of its own.
        run(QStringLiteral("(read x < later; echo; echo late) &"));
        type(QStringLiteral("partial"));
        QFile gate(fifo);
        // Opening a pipe for writing waits for a reader, so this line holds until the subshell has
        // opened its end.
        QVERIFY(gate.open(QIODevice::WriteOnly));
        gate.write("go\n");
        gate.close();
        QTRY_VERIFY(lines().contains(QStringLiteral("late")));
        QCOMPARE(lastLine(), QStringLiteral("partial"));
        QCOMPARE(console()->InputText(), QStringLiteral("partial"));
    }

    // bash: a coloured prompt shows clean; "read -s" shows stars and keeps nothing.
    void bashPromptAndSecret()
    {
        QFile rc(fTree.path() + QStringLiteral("/home/.bashrc"));
        QVERIFY(rc.open(QIODevice::WriteOnly));
        rc.write("PS1='\\[\\e[1;32m\\]me\\[\\e[0m\\]@\\W\\$ '\n");
        rc.close();
        start(QStringLiteral("bash"), fTree.folder(QStringLiteral("shown")));
        // \W gives the last part of the folder, and \$ gives "#" for root and "$" for anybody
        // else, so both are accepted.
        QVERIFY2(lastLine() == QStringLiteral("me@shown# ")
                     || lastLine() == QStringLiteral("me@shown$ "),
                 qPrintable(lastLine()));

        type(QStringLiteral("read -s word"));
        QTest::keyClick(console(), Qt::Key_Return);
        // The word is typed only once the console knows that input is secret; earlier keys would
        // not be covered by the stars.
        QTRY_VERIFY(console()->SecretInput());
        QTest::keyClicks(console(), QStringLiteral("hunter2"));
        QCOMPARE(console()->InputText(), QStringLiteral("*******"));
        QSignalSpy ended(console(), &TConsole::OnConsoleComplete);
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_VERIFY(ended.count() > 0 && console()->AtPrompt());
        QVERIFY(!text().contains(QStringLiteral("hunter2")));
        QVERIFY(!console()->LastCommand().contains(QStringLiteral("hunter2")));
        QVERIFY(console()->TextBuffer().isEmpty());
        // The length 7 proves that the shell received the real word although the console showed
        // seven stars.
        run(QStringLiteral("echo ${#word}"));
        QVERIFY(lines().contains(QStringLiteral("7")));
    }

    void folders_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::newRow("bash") << QStringLiteral("bash");
        QTest::newRow("dash") << QStringLiteral("dash");
    }
    // From /a to /b sends one cd; "cd .." in the shell moves Directory; a hostile name is entered
    // and runs nothing; a symbolic link stays as it is.
    void folders()
    {
        QFETCH(QString, shell);
        const QString a = fTree.folder(QStringLiteral("f/a"));
        const QString b = fTree.folder(QStringLiteral("f/b"));
        start(shell, a);
        QCOMPARE(shellFolder(console()->ShellPid()), a);

        QSignalSpy moved(console(), &TConsole::OnDirectoryChange);
        console()->SetDirectory(b);
        QTRY_COMPARE(text().count(QStringLiteral("cd '")), 1);
        QTRY_COMPARE(shellFolder(console()->ShellPid()), b);
        // Setting the folder the console already has must send nothing, and moves asked for
        // through SetDirectory are not reported back by OnDirectoryChange.
        console()->SetDirectory(b);
        QCOMPARE(moved.count(), 0);

        run(QStringLiteral("cd .."));
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(console()->Directory(), fTree.path() + QStringLiteral("/f"));

        const QString hostile = fTree.folder(QStringLiteral("f/it's a $(touch x)\nname"));
        console()->SetDirectory(hostile);
        QTRY_COMPARE(shellFolder(console()->ShellPid()), hostile);
        run(QStringLiteral("true"));
        // Had the substitution run, x would lie in the folder the shell came from or in the one it
        // entered, so both are looked at.
        QVERIFY(!QFile::exists(fTree.path() + QStringLiteral("/f/x")));
        QVERIFY(!QFile::exists(hostile + QStringLiteral("/x")));
        QCOMPARE(moved.count(), 1);

        const QString link = fTree.path() + QStringLiteral("/f/link");
        QVERIFY(QFile::link(b, link));
        console()->SetDirectory(link);
        QTRY_COMPARE(shellFolder(console()->ShellPid()), b);
        // A full command brings the shell round to a new prompt, giving a wrong folder report time
        // to arrive before Directory is compared.
        run(QStringLiteral("echo settled"));
        QCOMPARE(console()->Directory(), link);
        QCOMPARE(moved.count(), 1);
        // The next data row uses the same tree, and QFile::link fails if the name is already
        // there.
        QVERIFY(QFile::remove(link));
    }

    // While cat reads the terminal the cd waits; it follows once cat ends. Ctrl+C stops the
    // command in the foreground.
    void waitsForCommand()
    {
        const QString a = fTree.folder(QStringLiteral("w/a"));
        const QString b = fTree.folder(QStringLiteral("w/b"));
        start(QStringLiteral("bash"), a);
        type(QStringLiteral("cat"));
        QTest::keyClick(console(), Qt::Key_Return);
        // Waiting for cat as a child of the shell makes sure that the command is running before
        // the folder changes.
        QTRY_VERIFY(childrenOf(console()->ShellPid()).contains(QStringLiteral("cat")));
        console()->SetDirectory(b);
        type(QStringLiteral("typed to cat"));
        QTest::keyClick(console(), Qt::Key_Return);
        // The typed line and cat's copy of it: the cd went nowhere meanwhile.
        QTRY_COMPARE(lines().count(QStringLiteral("typed to cat")), 2);
        QCOMPARE(shellFolder(console()->ShellPid()), a);
        QVERIFY(!text().contains(QStringLiteral("cd '")));

        QTest::keyClick(console(), Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(text().count(QStringLiteral("cd '")), 1);
        QTRY_COMPARE(shellFolder(console()->ShellPid()), b);
        QVERIFY(!childrenOf(console()->ShellPid()).contains(QStringLiteral("cat")));

        type(QStringLiteral("sleep 1000"));
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_VERIFY(childrenOf(console()->ShellPid()).contains(QStringLiteral("sleep")));
        QTest::keyClick(console(), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY(console()->AtPrompt()
                    && !childrenOf(console()->ShellPid()).contains(QStringLiteral("sleep")));
    }

    // Ctrl+C with a selection copies and interrupts nothing.
    void copyWithSelection()
    {
        start(QStringLiteral("dash"));
        run(QStringLiteral("echo copied"));
        QTextCursor all = console()->textCursor();
        all.select(QTextCursor::Document);
        console()->setTextCursor(all);
        QTest::keyClick(console(), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("copied")));
    }

    void ending_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::newRow("bash") << QStringLiteral("bash");
        QTest::newRow("dash") << QStringLiteral("dash");
    }
    // "exit" raises OnClose once; Close hangs a running command up; nothing is left of either.
    void ending()
    {
        QFETCH(QString, shell);
        start(shell);
        // The shell's number is also its session's number here. It is noted while the shell runs,
        // for use after it has ended.
        qint64 session = console()->ShellPid();
        QSignalSpy closed(console(), &TConsole::OnClose);
        type(QStringLiteral("exit"));
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!console()->Running());
        QTRY_VERIFY(livingInSession(session).isEmpty());
        // Checked again once the session is empty, to catch a second OnClose that came late.
        QCOMPARE(closed.count(), 1);

        start(shell);
        session = console()->ShellPid();
        QSignalSpy hungUp(console(), &TConsole::OnClose);
        type(QStringLiteral("sleep 1000"));
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_VERIFY(childrenOf(session).contains(QStringLiteral("sleep")));
        console()->Close();
        QTRY_COMPARE(hungUp.count(), 1);
        QTRY_VERIFY(livingInSession(session).isEmpty());
    }

    // Destroying the console while a command prints: the session goes, nothing reaches the
    // destroyed control.
    void destroyWhileRunning()
    {
        start(QStringLiteral("bash"));
        const qint64 session = console()->ShellPid();
        // The counter is shared with the callback, so it outlives the console and can still be
        // read after the reset.
        auto shown = std::make_shared<int>(0);
        console()->OnConsoleText = [shown](TConsole *, const QString &) {
            ++*shown;
        };
        // One job sleeps in the background while the shell itself loops in the foreground, so
        // ending the session has to reach both.
        type(QStringLiteral("sleep 1000 & while :; do echo tick; sleep 0.01; done"));
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_VERIFY(*shown > 5);
        fConsole.reset();
        const int after = *shown;
        QTRY_VERIFY(livingInSession(session).isEmpty());
        // Delivers events still queued, so that a late piece of output would show up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(*shown, after);
    }

    // An interpreter that does not exist: the message in the console, no crash report, and the
    // console stays to show it.
    void missingInterpreter()
    {
        // Made without start(), which would wait for a prompt that never comes.
        fConsole = std::make_unique<TConsole>();
        QSignalSpy closed(console(), &TConsole::OnClose);
        const int errors = fThreadErrors;
        console()->RC_Run(QStringLiteral("/nonexistent/zelvo-shell"));
        QTRY_VERIFY(!console()->Running());
        QVERIFY2(
            text().startsWith(QStringLiteral("Error creating process: /nonexistent/zelvo-shell")),
            qPrintable(text()));
        QCOMPARE(fThreadErrors, errors);
        QCOMPARE(closed.count(), 0);
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "c.txt"
                               << "c.txt";
        QTest::newRow("blank") << "a b.txt"
                               << "'a b.txt'";
        // A quote cannot stand inside single quotes, so the word is closed, an escaped quote added
        // and the word opened again: 'it' then \' then 's'.
        QTest::newRow("quote") << "it's"
                               << "'it'\\''s'";
        QTest::newRow("command") << "$(x)"
                                 << "'$(x)'";
        QTest::newRow("glob") << "*.c"
                              << "'*.c'";
    }
    void quoting()
    {
        QFETCH(QString, word);
        QFETCH(QString, quoted);
        QCOMPARE(TConsole::QuoteWord(word), quoted);
    }
};

QTEST_MAIN(tst_Console)
#include "tst_console.moc"
