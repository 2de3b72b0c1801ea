// The text page: files loaded and saved byte for byte in their encoding and line breaks, bytes it
// could not write back, a character the encoding cannot hold, a new page's file, and saves that
// fail or must keep what the file is (links, owner, a folder the user may not write, a read-only
// volume). The pages' document: a file another program changed or removed meanwhile.
#include "viewers/editor/teditorform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/saverecovery.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/twidemessageform.h"
#include "platform/rawfiles.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/teditortabsheet.h"
#include "viewers/editor/tricheditorform.h"
#include "viewers/editor/txmleditorframe.h"

#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Answers the program's message boxes while it lives with a modal result, keeping their texts.
class TMessageAnswerer : public QObject
{
public:
    explicit TMessageAnswerer(int answer)
    {
        connect(&fTimer, &QTimer::timeout, this, [this, answer] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            texts << (label ? label->text() : dialog->windowTitle());
            dialog->done(answer);
        });
        fTimer.start(10);
    }
    QStringList texts;

private:
    QTimer fTimer;
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QByteArray utf16(const QString &text, bool little)
{
    QByteArray out;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out.append(little ? low : high).append(little ? high : low);
    }
    return out;
}

// A page of kind ("text", "xml" or "rtf") with the file open; null when it did not open.
std::unique_ptr<TEditorPage> openPageOf(const QString &kind, const QString &path)
{
    std::unique_ptr<TEditorPage> page;
    if (kind == u"xml")
        page = std::make_unique<TXMLEditorFrame>();
    else if (kind == u"rtf")
        page = std::make_unique<TRichEditorForm>();
    else
        page = std::make_unique<TEditorForm>();
    std::unique_ptr<TZelvoFile> item(DiskFileFromPathEx(path).release());
    if (!page->OpenFile(std::move(item), false, false, false))
        return nullptr;
    return page;
}

std::unique_ptr<TEditorForm> openPage(const QString &path)
{
    auto page = std::make_unique<TEditorForm>();
    std::unique_ptr<TZelvoFile> item(DiskFileFromPathEx(path).release());
    if (!page->OpenFile(std::move(item), false, false, false))
        return nullptr;
    return page;
}

// Puts text at the end of the page as typing would (the page becomes modified).
void type(TEditorForm &page, const QString &text)
{
    page.SynEditor->append(text);
}

} // namespace

class TestEditorPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fDir.isValid());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooText, {});
        TCommandsDataModule::SetFileDialogHook({});
        FreeCommandsDataModule();
        FinalizeDiskFiles();
    }

    // Loaded and saved unchanged, a file comes back byte for byte; the control holds every
    // break as the file has it, and new lines take the file's most frequent break.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("newLine");
        const QString umlauts = QStringLiteral("äöü\nline\n");
        const QString crlf = QStringLiteral("äöü\r\nline\r\n");
        QTest::newRow("UTF-8") << umlauts.toUtf8() << umlauts << "\n";
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF") + crlf.toUtf8() << crlf << "\r\n";
        QTest::newRow("UTF-16 LE with mark")
            << QByteArray("\xFF\xFE") + utf16(crlf, true) << crlf << "\r\n";
        QTest::newRow("UTF-16 BE with mark")
            << QByteArray("\xFE\xFF") + utf16(umlauts, false) << umlauts << "\n";
        QTest::newRow("Windows-1252")
            << QByteArray("caf\xE9 \x80\n") << QStringLiteral("café €\n") << "\n";
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringLiteral("a\nb\n") << "\n";
        QTest::newRow("CR") << QByteArray("a\rb\r") << QStringLiteral("a\rb\r") << "\r";
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n")
                               << "\r\n";
        QTest::newRow("mostly CR LF, one LF")
            << QByteArray("a\r\nb\nc\r\n") << QStringLiteral("a\r\nb\nc\r\n") << "\r\n";
        QTest::newRow("mostly LF, one CR, one CR LF")
            << QByteArray("a\nb\rc\r\nd\ne\n") << QStringLiteral("a\nb\rc\r\nd\ne\n") << "\n";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b\u2028").toUtf8()
                                        << QStringLiteral("a\u2028b\u2028") << "\n";
        QTest::newRow("no final break") << QByteArray("a\nb") << QStringLiteral("a\nb") << "\n";
        QTest::newRow("trailing blank lines")
            << QByteArray("a\n\n  \n\t\n\n") << QStringLiteral("a\n\n  \n\t\n\n") << "\n";
        QTest::newRow("indented last line")
            << QByteArray("a\r\n    b  ") << QStringLiteral("a\r\n    b  ") << "\r\n";
        QTest::newRow("one line") << QByteArray("abc") << QStringLiteral("abc") << "\n";
        QTest::newRow("empty") << QByteArray() << QString() << "\n";
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, newLine);
        const QString path = fDir.filePath(QStringLiteral("round.txt"));
        QVERIFY(writeAll(path, bytes));
        const std::unique_ptr<TEditorForm> page = openPage(path);
        QVERIFY(page);
        QCOMPARE(page->SynEditor->text(), text);
        QVERIFY(!page->GetModified());
        QVERIFY(page->NoticeBar()->isHidden());
        QVERIFY(page->DoSave());
        QCOMPARE(readAll(path), bytes);
        // At the start, where no indentation is copied.
        page->SynEditor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
        page->SynEditor->SendScintilla(QsciScintillaBase::SCI_NEWLINE);
        QCOMPARE(page->SynEditor->text(), newLine + text);
    }

    // Bytes a text page could not write back unchanged: it opens them read-only with a line that
    // says why, so nothing is saved over them; the window's own choice for them is the hex page.
    void lossyBytesOpenReadOnly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("NUL byte") << QByteArray("a\0b\n", 4);
        QTest::newRow("UTF-16 of an odd length")
            << QByteArray("\xFF\xFE", 2) + utf16(QStringLiteral("ab"), true) + 'c';
        QTest::newRow("UTF-16 with a lone surrogate") << QByteArray("\xFF\xFE", 2)
                                                             + QByteArray("a\0\x00\xD8"
                                                                          "b\0",
                                                                          6);
    }
    void lossyBytesOpenReadOnly()
    {
        QFETCH(QByteArray, bytes);
        const QString path = fDir.filePath(QStringLiteral("lossy.bin"));
        QVERIFY(writeAll(path, bytes));
        QVERIFY(!IsLosslessEditorText(bytes));
        const std::unique_ptr<TEditorForm> page = openPage(path);
        QVERIFY(page);
        QVERIFY(page->SynEditor->isReadOnly());
        QVERIFY(!page->NoticeBar()->isHidden());
        QVERIFY2(page->NoticeBar()->Text->text().contains(QStringLiteral("read-only")),
                 qPrintable(page->NoticeBar()->Text->text()));
        QCOMPARE(page->GetEditorState(), GetLangText(40228));
        QVERIFY(!page->CanSave());

        TEditorHandlerForm::RegisterPageCreator(ooHex,
                                                [](QWidget *) -> QWidget * { return nullptr; });
        TEditorHandlerForm::RegisterPageCreator(ooText,
                                                [](QWidget *) -> QWidget * { return nullptr; });
        const auto unregister = qScopeGuard([] {
            TEditorHandlerForm::RegisterPageCreator(ooHex, {});
            TEditorHandlerForm::RegisterPageCreator(ooText, {});
        });
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        QCOMPARE(window->ChooseKind(path, ooAuto), ooHex);
        QCOMPARE(window->ChooseKind(path, ooAutoText), ooHex);
        // Control characters without a NUL are bytes a text page keeps.
        QByteArray binary;
        for (int i = 1; i < 256; ++i)
            binary.append(char(i));
        QVERIFY(writeAll(path, binary));
        QVERIFY(IsLosslessEditorText(binary));
        QCOMPARE(window->ChooseKind(path, ooAuto), ooText);
        TEditorHandlerForm::FreeInstance();
    }

    // Another program changed or removed the file while a page had it open: the page's bar tells
    // it, and a save asks first. Cancel writes nothing, Overwrite (Save for a removed file) writes
    // the page's version, Reload shows the disk's, after which a save asks nothing. The document
    // does this for every kind of page.
    void changedOnDiskMeanwhile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<int>("answer");
        for (const char *kind : {"text", "xml", "rtf"}) {
            const QString name = QLatin1String(kind);
            QTest::addRow("%s, changed, Cancel", kind) << name << false << int(mrCancel);
            QTest::addRow("%s, changed, Overwrite", kind) << name << false << int(mrYes);
            QTest::addRow("%s, changed, Reload", kind) << name << false << int(mrRetry);
            QTest::addRow("%s, removed, Cancel", kind) << name << true << int(mrCancel);
            QTest::addRow("%s, removed, Save", kind) << name << true << int(mrYes);
        }
    }
    void changedOnDiskMeanwhile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QFETCH(int, answer);
        const QMap<QString, std::pair<QByteArray, QByteArray>> contents{
            {QStringLiteral("text"), {"ours\n", "theirs, longer\n"}},
            {QStringLiteral("xml"), {"<r>\n<a/>\n</r>\n", "<r>\n<theirs/>\n</r>\n"}},
            {QStringLiteral("rtf"),
             {"{\\rtf1\\ansi ours\\par}", "{\\rtf1\\ansi theirs, longer\\par}"}}};
        const auto [ours, theirs] = contents.value(kind);
        const QString path = fDir.filePath(QStringLiteral("disk.") + kind);
        QVERIFY(writeAll(path, ours));
        const std::unique_ptr<TEditorPage> page = openPageOf(kind, path);
        QVERIFY(page);
        // What the page writes for its unchanged content: byte for byte but for RTF.
        QVERIFY(page->DoSave());
        const QByteArray pageBytes = readAll(path);

        if (removed)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(writeAll(path, theirs));
        QTRY_VERIFY(!page->NoticeBar()->isHidden());
        QVERIFY2(page->NoticeBar()->Text->text().contains(
                     removed ? QStringLiteral("deleted or renamed") : QStringLiteral("changed")),
                 qPrintable(page->NoticeBar()->Text->text()));
        QCOMPARE(page->NoticeBar()->btnReload->isHidden(), removed);

        bool saved = false;
        {
            TMessageAnswerer answerer(answer);
            saved = page->DoSave();
            QCOMPARE(answerer.texts.size(), 1);
            QVERIFY2(answerer.texts[0].contains(removed ? QStringLiteral("deleted or renamed")
                                                        : QStringLiteral("changed by another")),
                     qPrintable(answerer.texts[0]));
        }
        QCOMPARE(saved, answer == mrYes);
        const QByteArray missing("<unreadable>");
        if (answer == mrCancel) {
            QCOMPARE(readAll(path), removed ? missing : theirs);
            QVERIFY(!page->NoticeBar()->isHidden());
            return;
        }
        if (answer == mrYes) {
            QCOMPARE(readAll(path), pageBytes);
        } else {
            QCOMPARE(readAll(path), theirs);
            QVERIFY(!page->GetModified());
        }
        QVERIFY(page->NoticeBar()->isHidden());
        // The page holds what the disk holds now: the next save asks nothing.
        TMessageAnswerer none(mrCancel);
        QVERIFY(page->DoSave());
        QCOMPARE(none.texts, QStringList());
        if (kind != u"rtf")
            QCOMPARE(readAll(path), answer == mrYes ? ours : theirs);
    }

    // Keep my version in the bar: the page's next save overwrites that state of the file without
    // asking; a later change asks again.
    void keepMyVersion()
    {
        const QString path = fDir.filePath(QStringLiteral("keep.txt"));
        QVERIFY(writeAll(path, "ours\n"));
        const std::unique_ptr<TEditorForm> page = openPage(path);
        QVERIFY(page);
        type(*page, QStringLiteral("more\n"));
        QVERIFY(writeAll(path, "theirs\n"));
        QTRY_VERIFY(!page->NoticeBar()->isHidden());
        page->NoticeBar()->btnKeepMine->click();
        QVERIFY(page->NoticeBar()->isHidden());
        {
            TMessageAnswerer none(mrCancel);
            QVERIFY(page->DoSave());
            QCOMPARE(none.texts, QStringList());
        }
        QCOMPARE(readAll(path), QByteArray("ours\nmore\n"));
        QVERIFY(writeAll(path, "theirs again\n"));
        TMessageAnswerer cancel(mrCancel);
        QVERIFY(!page->DoSave());
        QCOMPARE(cancel.texts.size(), 1);
        QCOMPARE(readAll(path), QByteArray("theirs again\n"));
    }

    // A save cut short left the new content aside: opening the file asks first. Restore shows
    // what was being saved; Keep both (Cancel) shows the file as it is and keeps the copy.
    void recoveryOfferedAtOpen_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("copyKept");
        QTest::newRow("restore") << int(mrYes) << "new notes\n" << false;
        QTest::newRow("keep both") << int(mrCancel) << "old notes\n" << true;
    }
    void recoveryOfferedAtOpen()
    {
        QFETCH(int, answer);
        QFETCH(QString, shown);
        QFETCH(bool, copyKept);
        const QString path = fDir.filePath(QStringLiteral("cut-short.txt"));
        const QString partner = fDir.filePath(QStringLiteral("cut-short-partner.txt"));
        QFile::remove(path);
        QFile::remove(partner);
        QVERIFY(writeAll(path, "old notes\n"));
        // A second name keeps the save in place, where a failure leaves the copy.
        QCOMPARE(
            ::link(QFile::encodeName(path).constData(), QFile::encodeName(partner).constData()), 0);
        SetUserSaveFaultHook(
            [](TUserSaveStep step, qint64) { return step == TUserSaveStep::Rewrite ? EIO : 0; });
        QString error;
        const bool saved = SaveUserFile(path, "new notes\n", error);
        SetUserSaveFaultHook({});
        QVERIFY(!saved);
        const QString copy = FindSaveRecovery(path);
        QVERIFY(!copy.isEmpty());

        std::unique_ptr<TEditorForm> page;
        {
            TMessageAnswerer answerer(answer);
            page = openPage(path);
            QCOMPARE(answerer.texts.size(), 1);
            QVERIFY2(answerer.texts[0].contains(copy), qPrintable(answerer.texts[0]));
        }
        QVERIFY(page);
        QCOMPARE(page->SynEditor->text(), shown);
        QCOMPARE(QFile::exists(copy), copyKept);
        if (copyKept)
            QVERIFY(QFile::remove(copy));
    }

    // A character Windows-1252 lacks is never written as "?": Cancel writes nothing and the page
    // stays modified; Yes writes the whole text as UTF-8, and later saves stay UTF-8.
    void characterOutsideEncoding()
    {
        const QString path = fDir.filePath(QStringLiteral("ansi.txt"));
        QVERIFY(writeAll(path, "caf\xE9\r\n"));
        const std::unique_ptr<TEditorForm> page = openPage(path);
        QVERIFY(page);
        type(*page, QStringLiteral("ł"));
        {
            TMessageAnswerer cancel(mrCancel);
            QVERIFY(!page->DoSave());
            QCOMPARE(cancel.texts.size(), 1);
        }
        QCOMPARE(readAll(path), QByteArray("caf\xE9\r\n"));
        QVERIFY(page->GetModified());
        {
            TMessageAnswerer yes(mrYes);
            QVERIFY(page->DoSave());
            QCOMPARE(yes.texts.size(), 1);
        }
        QCOMPARE(readAll(path), QStringLiteral("café\r\nł").toUtf8());
        QVERIFY(!page->GetModified());
        type(*page, QStringLiteral("é"));
        QVERIFY(page->DoSave());
        QCOMPARE(readAll(path), QStringLiteral("café\r\nłé").toUtf8());
    }

    // A new page takes an untitled number and writes UTF-8 without mark and LF breaks under the
    // name the save question gives; the number goes back then.
    void newPageWritesUtf8AndLF()
    {
        const QString path = fDir.filePath(QStringLiteral("new.txt"));
        TCommandsDataModule::SetFileDialogHook(
            [path](const TEditorFileDialogRequest &request, QString &fileName) {
                if (!request.Save)
                    return false;
                fileName = path;
                return true;
            });
        TEditorForm page;
        QCOMPARE(page.GetFileTitle(), GetLangText(40278) + u'1');
        QVERIFY(page.CanSave());
        page.SynEditor->insert(QStringLiteral("Grüße\nzwei\n"));
        QVERIFY(page.ExecSave());
        TCommandsDataModule::SetFileDialogHook({});
        QCOMPARE(readAll(path), QStringLiteral("Grüße\nzwei\n").toUtf8());
        QCOMPARE(page.GetFileName(), path);
        QCOMPARE(page.GetFileTitle(), QStringLiteral("new.txt"));
        QVERIFY(!page.GetModified());
        QCOMPARE(CommandsDataModule()->GetUntitledNumber(), 1);
        CommandsDataModule()->ReleaseUntitledNumber(1);
    }

    // A save that finds the volume full leaves the old file whole, tells the system's reason over
    // the page and keeps the page modified, whether it replaces the file or rewrites it in place.
    void fullVolume_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("replaced") << false;
        QTest::newRow("in place (two links)") << true;
    }
    void fullVolume()
    {
        QFETCH(bool, hardLink);
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QString path = volume.path(QStringLiteral("file.txt"));
        QVERIFY(writeAll(path, "old\n"));
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(path), QFile::encodeName(path + u'2')), 0);
        const std::unique_ptr<TEditorForm> page = openPage(path);
        QVERIFY(page);
        type(*page, QString(64 * 1024, u'x'));
        TMessageAnswerer messages(mrOk);
        QVERIFY(!page->DoSave());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(Platform::ErrorText(ENOSPC)),
                 qPrintable(messages.texts[0]));
        QCOMPARE(readAll(path), QByteArray("old\n"));
        QVERIFY(page->GetModified());
    }

    // A child saving a file in a loop, killed in the middle of a save, leaves the old or the new
    // text, never a mix or an empty file. Each round kills it in a later save.
    void killedWhileSaving()
    {
        const QString path = fDir.filePath(QStringLiteral("killed.txt"));
        const QByteArray first = QByteArray(512 * 1024, 'a') + '\n';
        const QByteArray second = QByteArray(300 * 1024, 'b') + '\n';
        QVERIFY(writeAll(path, first));
        for (int round = 0; round < 12; ++round) {
            int started[2];
            QCOMPARE(::pipe(started), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(started[0]);
                for (int i = 0;; ++i) {
                    const char mark = 's';
                    if (::write(started[1], &mark, 1) != 1)
                        ::_exit(1);
                    QString error;
                    if (!SaveEditorFile(path, i % 2 ? first : second, error))
                        ::_exit(2);
                }
            }
            ::close(started[1]);
            char mark = 0;
            bool saving = true;
            for (int n = 0; n <= round && saving; ++n)
                saving = ::read(started[0], &mark, 1) == 1;
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ::close(started[0]);
            QVERIFY2(saving, "the child stopped saving");
            QVERIFY(WIFSIGNALED(status));
            const QByteArray now = readAll(path);
            QVERIFY2(now == first || now == second, qPrintable(QString::number(now.size())));
        }
    }

    // A save keeps what the file is: both hard links show the new text, a link stays a link to
    // its changed target, a file of another user keeps its owner.
    void keepsWhatTheFileIs_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("two hard links") << QStringLiteral("hard");
        QTest::newRow("symbolic link") << QStringLiteral("symbolic");
        QTest::newRow("another user's file") << QStringLiteral("owner");
    }
    void keepsWhatTheFileIs()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("file.txt"));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        const QByteArray fileBytes = QFile::encodeName(file), otherBytes = QFile::encodeName(other);
        QVERIFY(writeAll(file, "old\n"));
        ::chmod(fileBytes.constData(), 0640);
        QString opened = file;
        if (kind == u"hard") {
            QCOMPARE(::link(fileBytes.constData(), otherBytes.constData()), 0);
        } else if (kind == u"symbolic") {
            QCOMPARE(::symlink("file.txt", otherBytes.constData()), 0);
            opened = other;
        } else {
            QCOMPARE(::chown(fileBytes.constData(), otheruser::kUid, otheruser::kGid), 0);
        }
        struct stat before;
        QCOMPARE(::stat(fileBytes.constData(), &before), 0);

        const std::unique_ptr<TEditorForm> page = openPage(opened);
        QVERIFY(page);
        type(*page, QStringLiteral("new\n"));
        QVERIFY(page->DoSave());

        QCOMPARE(readAll(file), QByteArray("old\nnew\n"));
        struct stat after;
        QCOMPARE(::stat(fileBytes.constData(), &after), 0);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
        if (kind == u"hard") {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_nlink, nlink_t(2));
            QCOMPARE(readAll(other), QByteArray("old\nnew\n"));
        } else if (kind == u"symbolic") {
            QVERIFY(QFileInfo(other).isSymLink());
            QCOMPARE(QFileInfo(other).symLinkTarget(), file);
        }
    }

    // The user may write the file but not its folder: the save rewrites it in place.
    void writableFileInReadOnlyFolder()
    {
        QTemporaryDir dir;
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString path = dir.filePath(QStringLiteral("file.txt"));
        QVERIFY(writeAll(path, "old\n"));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), otheruser::kUid, otheruser::kGid), 0);
        // The user's own settings folder, where the save keeps its copy while it rewrites.
        QTemporaryDir settings;
        QCOMPARE(::chown(QFile::encodeName(settings.path()).constData(),
                         otheruser::kUid,
                         otheruser::kGid),
                 0);
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [path, folder = settings.path()] {
                qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
                ResetProgramPaths();
                QString error;
                return SaveEditorFile(path, "new\n", error) ? QByteArray("saved") : error.toUtf8();
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray("saved"));
        QCOMPARE(readAll(path), QByteArray("new\n"));
    }

    // A file that cannot be opened for writing (a read-only volume: root writes everything else)
    // opens read-only, also when opened for editing.
    void unwritableFileOpensReadOnly()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why))
            QSKIP(qPrintable(why));
        const QString path = volume.path(QStringLiteral("file.txt"));
        QVERIFY(writeAll(path, "text\n"));
        if (!volume.remountReadOnly(why))
            QSKIP(qPrintable(why));
        const std::unique_ptr<TEditorForm> page = openPage(path);
        QVERIFY(page);
        QVERIFY(page->SynEditor->isReadOnly());
        QVERIFY(!page->GetIsViewerFile());
        QCOMPARE(page->GetEditorState(), GetLangText(40228));
        page->ExecSelectAll();
        QVERIFY(page->CanCopy());
        QVERIFY(!page->CanCut());
        QVERIFY(!page->CanSave());
    }

    // A file larger than a page can hold is refused with a message, before anything is read.
    void tooLargeFileRefused()
    {
        const QString path = fDir.filePath(QStringLiteral("huge.log"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(TEditorForm::kMaxFileSize + 1)); // sparse: no disk space taken
        }
        const auto remove = qScopeGuard([&path] { QFile::remove(path); });
        TMessageAnswerer answerer(0);
        auto page = std::make_unique<TEditorForm>();
        std::unique_ptr<TZelvoFile> item(DiskFileFromPathEx(path).release());
        QVERIFY(!page->OpenFile(std::move(item), false, false, true));
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().contains(QStringLiteral("512 MB")),
                 qPrintable(answerer.texts.first()));
        QVERIFY(page->SynEditor->text().isEmpty());
    }

    // Shift+Backspace and Shift+Enter change nothing; the plain keys still edit.
    void keysThatDoNothing()
    {
        TEditorForm page;
        page.SynEditor->setText(QStringLiteral("ab"));
        page.SynEditor->setCursorPosition(0, 1);
        QTest::keyClick(page.SynEditor, Qt::Key_Backspace, Qt::ShiftModifier);
        QTest::keyClick(page.SynEditor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(page.SynEditor, Qt::Key_Enter, Qt::ShiftModifier);
        QTest::keyClick(page.SynEditor, Qt::Key_F1);
        QCOMPARE(page.SynEditor->text(), QStringLiteral("ab"));
        QTest::keyClick(page.SynEditor, Qt::Key_Return);
        QTest::keyClick(page.SynEditor, Qt::Key_Backspace);
        QTest::keyClick(page.SynEditor, Qt::Key_Backspace);
        QCOMPARE(page.SynEditor->text(), QStringLiteral("b"));
    }

    // In the editor window: new pages are titled with the smallest free untitled number; the tab
    // menu's Close gives it back, Ctrl+F4 keeps it taken. A modified page asks once when it
    // closes: Cancel keeps it, No closes it.
    void pagesInTheWindow()
    {
        TEditorHandlerForm::RegisterPageCreator(
            ooText, [](QWidget *owner) -> QWidget * { return new TEditorForm(owner); });
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        window->show();
        const auto captions = [window] {
            QStringList list;
            for (int i = 0; i < window->EditorCount(); ++i)
                list << window->pctrlMain->tabText(i).remove(GetLangText(40278));
            return list;
        };
        window->actFileNew->trigger();
        window->actFileNew->trigger();
        QTRY_COMPARE(captions(), (QStringList{"1", "2"}));

        window->ClosePageAt(0);
        QTRY_COMPARE(window->EditorCount(), 1);
        window->actFileNew->trigger();
        QTRY_COMPARE(captions(), (QStringList{"2", "1"}));

        CommandsDataModule()->actFileClose->trigger();
        QTRY_COMPARE(window->EditorCount(), 1);
        window->actFileNew->trigger();
        QTRY_COMPARE(captions(), (QStringList{"2", "3"}));

        auto *page = dynamic_cast<TEditorForm *>(window->ActiveEditor());
        QVERIFY(page);
        page->SynEditor->insert(QStringLiteral("text"));
        QVERIFY(page->GetModified());
        {
            TMessageAnswerer cancel(mrCancel);
            window->ClosePageAt(1);
            QCOMPARE(cancel.texts,
                     QStringList{FormatLangText(GetLangText(40280), {GetLangText(40278) + u'3'})});
        }
        QCOMPARE(window->EditorCount(), 2);
        {
            TMessageAnswerer no(mrNo);
            window->ClosePageAt(1);
            QTRY_COMPARE(window->EditorCount(), 1);
            QCOMPARE(no.texts.size(), 1);
        }
        TEditorHandlerForm::FreeInstance();
    }

private:
    QTemporaryDir fDir;
};

QTEST_MAIN(TestEditorPage)
#include "tst_editorpage.moc"
