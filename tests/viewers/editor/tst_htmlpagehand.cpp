// The HTML page in the real editor window, every module registered, on an X server of the test's
// own, as an ordinary user (main drops root's ids before anything starts: the browser engine
// refuses root with its sandbox on); keys and clicks sent by xdotool.
#include "tests/app/handuse.h"

#include "app/zelvomodules.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/tzelvoapplication.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/thtmleditdlg.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvowebviewer.h"
#include "viewers/zelvohtmldesignmodule.h"

#include "tests/common/ftptestserver.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolBar>

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using HandUse::ActiveDialog;
using HandUse::ActiveMessage;
using HandUse::TSteps;

namespace {

constexpr int kLoadTimeoutMs = 120000;
// A round trip through the page's web process: slow on a loaded machine.
constexpr int kStepTimeoutMs = 60000;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString messageText()
{
    TWideMessageForm *box = ActiveMessage();
    const auto *label = box ? box->findChild<QLabel *>(QStringLiteral("Message")) : nullptr;
    return label ? label->text() : QString();
}

// The design view's document as the page would read it back.
QString designHtml(THTMLEditDlg *page)
{
    QString html;
    bool done = false;
    page->Design()->ReadHtml([&](const QString &text) {
        html = text;
        done = true;
    });
    HandUse::WaitFor([&done] { return done; }, kLoadTimeoutMs);
    return html;
}

QPoint centerOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool clickButton(THTMLEditDlg *page, QAction *button)
{
    QWidget *widget = page->tlb_Edit->widgetForAction(button);
    return widget && widget->isEnabled() && HandUse::Click(centerOf(widget));
}

bool clickTab(THTMLEditDlg *page, int index)
{
    QTabBar *bar = page->PageControl1->tabBar();
    return HandUse::Click(bar->mapToGlobal(bar->tabRect(index).center()))
           && HandUse::WaitFor(
               [page, index] { return page->PageControl1->currentIndex() == index; });
}

// Logs the first line of every request it gets.
class TRequestLog : public QObject
{
public:
    TRequestLog()
    {
        QObject::connect(&fServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = fServer.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray data = socket->readAll();
                    fLog.append(QString::fromLatin1(data.left(data.indexOf('\r'))));
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    bool listen() { return fServer.listen(QHostAddress::LocalHost); }
    int port() const { return fServer.serverPort(); }
    const QStringList &log() const { return fLog; }

private:
    QTcpServer fServer;
    QStringList fLog;
};

} // namespace

class TestHTMLPageHand : public QObject
{
    Q_OBJECT

    // The editor window with the file in an HTML page (as F4 picks it), active, the design view
    // loaded and focused; null unless it came up so.
    THTMLEditDlg *openPage(const QString &name, const QByteArray &content, bool readOnly = false)
    {
        const QString path = fTree.file(QStringLiteral("files/") + name, content);
        return openPath(path, readOnly);
    }
    THTMLEditDlg *openPath(const QString &path, bool readOnly = false)
    {
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        const auto item = DiskFileFromPathEx(path);
        if (!window->DoOpenFile(item.get(), readOnly, ooAuto, true))
            return nullptr;
        window->show();
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        auto *page = dynamic_cast<THTMLEditDlg *>(window->ActiveEditor());
        if (!page || !HandUse::WaitFor([page] { return page->DesignReady(); }, kLoadTimeoutMs))
            return nullptr;
        if (!HandUse::Settle())
            return nullptr;
        return page;
    }
    // A click into the design view's text (its first line), as the user starts editing.
    static bool clickIntoDesign(THTMLEditDlg *page)
    {
        const QPoint at = page->wbBrowser->mapToGlobal(QPoint(20, 17));
        return HandUse::Click(at) && HandUse::Settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        QVERIFY2(::geteuid() != 0, "the engine's cases need an ordinary user");
        QVERIFY(THTMLEditDlg::DesignAvailable());
    }
    void init() { SharedSearchSettings() = TTextSearchSettings(); }
    void cleanup()
    {
        // A dialog left open by a failed case is closed; changes a case left are given up.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        TSteps giveUp({{[] { return ActiveMessage() != nullptr; },
                        [] {
                            ActiveMessage()->done(mrNo);
                        }}});
        TEditorHandlerForm::FreeInstance();
    }

    // Opening, clicking, selecting all and Ctrl+C in the design view, and switching tabs, change
    // nothing: the source stays byte for byte, and closing asks nothing.
    void noEditsAskNothing()
    {
        const QByteArray content = "<html><body>\n<p>Some  text</p>\n</body></html>\n";
        THTMLEditDlg *page = openPage(QStringLiteral("plain.html"), content);
        QVERIFY(page);
        const QString source = page->SynEditor->text();
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        QVERIFY(HandUse::Keys({QStringLiteral("Right"), QStringLiteral("Left")}));
        QVERIFY(clickTab(page, 1));
        QVERIFY(clickTab(page, 0));
        QVERIFY(clickTab(page, 1));
        QCOMPARE(page->SynEditor->text(), source);
        QVERIFY(!page->GetModified());
        QCOMPARE(page->Changed(), eeNone);
        bool asked = false;
        TSteps watch({{[] { return ActiveMessage() != nullptr; },
                       [&asked] {
                           asked = true;
                           ActiveMessage()->done(mrCancel);
                       }}});
        QVERIFY(page->AskSaveChanges());
        QVERIFY(!asked);
        QCOMPARE(readAll(page->GetFileName()), content);
    }

    // A word typed in the design view marks the page at once (the tab's image too); "Code" then
    // holds it; Ctrl+S right after typing writes it with the file's CR LF breaks.
    void typedWordIsSaved()
    {
        THTMLEditDlg *page = openPage(QStringLiteral("typed.html"),
                                      "<html><body>\r\n<p>Hello</p>\r\n</body></html>\r\n");
        QVERIFY(page);
        TEditorHandlerForm *window = TEditorHandlerForm::Instance();
        const qint64 cleanIcon = window->pctrlMain->tabIcon(0).cacheKey();
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("Zebra"), 30));
        QTRY_VERIFY_WITH_TIMEOUT(page->GetModified(), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(window->pctrlMain->tabIcon(0).cacheKey() != cleanIcon,
                                 kStepTimeoutMs);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_VERIFY_WITH_TIMEOUT(!page->GetModified(), kStepTimeoutMs);
        const QByteArray saved = readAll(page->GetFileName());
        QVERIFY2(saved.contains("HelloZebra"), saved.constData());
        QVERIFY(saved.contains("\r\n"));
        QVERIFY(!saved.contains("\n\n") && !saved.contains(QByteArray("\r\r")));
        QVERIFY(!QByteArray(saved).replace("\r\n", "").contains('\n'));
        QVERIFY(clickTab(page, 1));
        QVERIFY(page->SynEditor->text().contains(QStringLiteral("HelloZebra")));
        QVERIFY(!page->GetModified());
    }

    // Closing after a design edit asks: Escape keeps the page, "y" saves it.
    void closeAfterDesignEdit()
    {
        THTMLEditDlg *page = openPage(QStringLiteral("close.html"), "<p>One</p>\n");
        QVERIFY(page);
        QPointer<THTMLEditDlg> guard(page);
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("Two"), 30));
        QTRY_VERIFY_WITH_TIMEOUT(page->GetModified(), kStepTimeoutMs);
        QStringList asked;
        TSteps escape({{[] { return ActiveMessage() != nullptr; },
                        [&asked] {
                            asked << messageText();
                            HandUse::Keys({QStringLiteral("Escape")});
                        }}});
        TEditorHandlerForm::Instance()->ClosePageAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(escape.Done, 1, kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kStepTimeoutMs);
        QVERIFY(guard);
        QCOMPARE(asked, QStringList{QStringLiteral("Save changes to close.html?")});
        QCOMPARE(readAll(page->GetFileName()), QByteArray("<p>One</p>\n"));
        const QString path = page->GetFileName();
        TSteps yes({{[] { return ActiveMessage() != nullptr; },
                     [] {
                         HandUse::Keys({QStringLiteral("y")});
                     }}});
        TEditorHandlerForm::Instance()->ClosePageAt(0);
        QTRY_COMPARE_WITH_TIMEOUT(yes.Done, 1, kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kStepTimeoutMs);
        QVERIFY2(readAll(path).contains("OneTwo"), readAll(path).constData());
    }

    // Bold over a selection writes "<b>" round it; the caret in bold text presses Bold; the
    // alignment buttons stay exclusive; the colour buttons take the colour dialog's colour.
    void formatting()
    {
        THTMLEditDlg *page
            = openPage(QStringLiteral("format.html"), "<p><b>strong</b> plain words</p>\n");
        QVERIFY(page);
        QVERIFY(clickIntoDesign(page));
        QTRY_VERIFY_WITH_TIMEOUT(page->btnBold->isChecked(), kStepTimeoutMs);
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QTRY_VERIFY_WITH_TIMEOUT(!page->btnBold->isChecked(), kStepTimeoutMs);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+shift+Left")}));
        QVERIFY(clickButton(page, page->btnBold));
        QTRY_VERIFY_WITH_TIMEOUT(page->btnBold->isChecked(), kStepTimeoutMs);

        QVERIFY(clickButton(page, page->btnAlignCenter));
        QTRY_VERIFY_WITH_TIMEOUT(page->btnAlignCenter->isChecked(), kStepTimeoutMs);
        QVERIFY(!page->btnAlignLeft->isChecked() && !page->btnAlignRight->isChecked());
        QVERIFY(clickButton(page, page->btnAlignRight));
        QTRY_VERIFY_WITH_TIMEOUT(page->btnAlignRight->isChecked(), kStepTimeoutMs);
        QVERIFY(!page->btnAlignLeft->isChecked() && !page->btnAlignCenter->isChecked());

        TSteps colour(
            {{[] { return qobject_cast<QColorDialog *>(QApplication::activeModalWidget()); },
              [] {
                  auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
                  dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
                  dialog->accept();
              }}});
        QVERIFY(clickButton(page, page->btnFGColor));
        QTRY_COMPARE_WITH_TIMEOUT(colour.Done, 1, kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(page->GetModified(), kStepTimeoutMs);
        // A picture of the design view to look at, when asked for.
        if (const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR"); !shots.isEmpty()) {
            QVERIFY(HandUse::Settle());
            page->window()->screen()->grabWindow(0).save(shots + QStringLiteral("/htmlpage.png"));
        }
        QVERIFY(clickTab(page, 1));
        const QString source = page->SynEditor->text();
        // The colour goes inside the bold run.
        static const QRegularExpression bold(
            QStringLiteral("<(b|strong)>(<font[^>]*>|<span[^>]*>)?words(</font>|</span>)?</\\1>"));
        QVERIFY2(source.contains(bold), qPrintable(source));
        QVERIFY2(source.contains(QStringLiteral("#123456"))
                     || source.contains(QStringLiteral("rgb(18, 52, 86)")),
                 qPrintable(source));
        QVERIFY(source.contains(QStringLiteral("right")));
        QVERIFY(page->SynEditor->isModified());
    }

    // A design edit in the first line reaches "Code" without moving its caret from a line
    // further down, and one Ctrl+Z there takes the edit back.
    void designEditKeepsTheSourceCaret()
    {
        QByteArray content = "<html><body>\n";
        for (int n = 0; n < 40; ++n)
            content += "<p>line " + QByteArray::number(n) + "</p>\n";
        THTMLEditDlg *page = openPage(QStringLiteral("caret.html"), content + "</body></html>\n");
        QVERIFY(page);
        // The first edit brings the source to the design view's own way of writing it.
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("a"), 30));
        QTRY_COMPARE_WITH_TIMEOUT(page->Changed(), eeHTMLChanged, kStepTimeoutMs);
        QVERIFY(clickTab(page, 1));
        const QString before = page->SynEditor->text();
        QVERIFY2(before.contains(QStringLiteral("line 0a")), qPrintable(before));
        const int lineCount = page->SynEditor->lines();
        QVERIFY(lineCount > 30);
        page->SynEditor->setCursorPosition(30, 2);
        const QString caretLine = page->SynEditor->text(30);

        QVERIFY(clickTab(page, 0));
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("b"), 30));
        QTRY_COMPARE_WITH_TIMEOUT(page->Changed(), eeHTMLChanged, kStepTimeoutMs);
        QVERIFY(clickTab(page, 1));
        QVERIFY(page->SynEditor->text().contains(QStringLiteral("line 0ab")));
        QCOMPARE(page->SynEditor->lines(), lineCount);
        int line = 0, index = 0;
        page->SynEditor->getCursorPosition(&line, &index);
        QCOMPARE(line, 30);
        QCOMPARE(index, 2);
        QCOMPARE(page->SynEditor->text(30), caretLine);
        page->SynEditor->setFocus(Qt::OtherFocusReason);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+z")}));
        QCOMPARE(page->SynEditor->text(), before);
    }

    // Two pages: typing in one marks that one only.
    void twoPages()
    {
        THTMLEditDlg *first = openPage(QStringLiteral("first.html"), "<p>first</p>\n");
        QVERIFY(first);
        THTMLEditDlg *second = openPage(QStringLiteral("second.html"), "<p>second</p>\n");
        QVERIFY(second);
        QVERIFY(clickIntoDesign(second));
        QVERIFY(HandUse::Type(QStringLiteral("x"), 30));
        QTRY_VERIFY_WITH_TIMEOUT(second->GetModified(), kStepTimeoutMs);
        // The first page's document had every chance to report: the second's report has come.
        QVERIFY(HandUse::Settle());
        QVERIFY(!first->GetModified());
        QCOMPARE(first->Changed(), eeNone);
    }

    // The page is ready once its document is parsed, not once its pictures have come: with one
    // held back (a pipe nobody writes yet) a word typed reaches "Code", and the picture beside the
    // page shows.
    void readyBeforePicturesCome()
    {
        const QString path
            = fTree.file(QStringLiteral("files/pictures.html"),
                         "<html><body><p>Pictures</p><img src=\"red.png\"><img src=\"held.png\">"
                         "</body></html>\n");
        const QString folder = QFileInfo(path).absolutePath();
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(folder + QStringLiteral("/red.png")));
        const QByteArray held = QFile::encodeName(folder + QStringLiteral("/held.png"));
        QVERIFY(::mkfifo(held.constData(), 0600) == 0);
        // The engine's reader is let go however the case ends; gone, the pipe holds nobody later.
        const auto release = qScopeGuard([held] {
            if (const int fd = ::open(held.constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
            ::unlink(held.constData());
        });
        THTMLEditDlg *page = openPath(path);
        QVERIFY(page);
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("Zebra"), 30));
        QTRY_COMPARE_WITH_TIMEOUT(page->Changed(), eeHTMLChanged, kStepTimeoutMs);
        QVERIFY(clickTab(page, 1));
        QVERIFY2(page->SynEditor->text().contains(QStringLiteral("PicturesZebra")),
                 qPrintable(page->SynEditor->text()));
        // The engine still waits on the pipe: all of this happened before the document's load.
        int reader = -1;
        QVERIFY(HandUse::WaitFor(
            [&] { return (reader = ::open(held.constData(), O_WRONLY | O_NONBLOCK)) >= 0; },
            kStepTimeoutMs));
        ::close(reader);
        QVERIFY(clickTab(page, 0));
        QVERIFY(HandUse::WaitFor(
            [page] {
                const QRect area(page->wbBrowser->mapToGlobal(QPoint(0, 0)),
                                 page->wbBrowser->size());
                const QImage shot
                    = page->wbBrowser->screen()
                          ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                          .toImage();
                for (int y = 0; y < shot.height(); y += 4)
                    for (int x = 0; x < shot.width(); x += 4)
                        if (const QRgb c = shot.pixel(x, y);
                            qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60)
                            return true;
                return false;
            },
            kLoadTimeoutMs));
    }

    // A page's script that would rewrite the body and a picture on a listening server: the body
    // shows as written, the server hears nothing, the source stays as it was.
    void hostileDocument()
    {
        TRequestLog server;
        QVERIFY(server.listen());
        const QByteArray content = QStringLiteral("<html><body><p id=\"p\">as written</p>"
                                                  "<img src=\"http://127.0.0.1:%1/x.png\">"
                                                  "<script>document.body.innerHTML='REWRITTEN';"
                                                  "fetch('http://127.0.0.1:%1/fetch');</script>"
                                                  "</body></html>\n")
                                       .arg(server.port())
                                       .toUtf8();
        THTMLEditDlg *page = openPage(QStringLiteral("hostile.html"), content);
        QVERIFY(page);
        const QString html = designHtml(page);
        // The script's own text is part of the document; its work is not.
        QVERIFY2(html.contains(QStringLiteral("<p id=\"p\">as written</p>")), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<body>REWRITTEN")));
        QVERIFY(clickTab(page, 1));
        QVERIFY(clickTab(page, 0));
        QVERIFY(HandUse::Settle());
        QCOMPARE(server.log(), QStringList());
        QCOMPARE(page->SynEditor->text().toUtf8(), content);
        QVERIFY(!page->GetModified());
    }

    // Bytes as they were: Windows-1252 without a mark keeps 0xE9, UTF-8 keeps its mark; "ł" in a
    // Windows-1252 file asks, and Yes writes UTF-8.
    void encodings()
    {
        THTMLEditDlg *ansi = openPage(QStringLiteral("ansi.html"), "<p>caf\xE9</p>\n");
        QVERIFY(ansi);
        QVERIFY(designHtml(ansi).contains(QStringLiteral("café")));
        QVERIFY(clickIntoDesign(ansi));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("s"), 30));
        QTRY_VERIFY_WITH_TIMEOUT(ansi->GetModified(), kStepTimeoutMs);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_VERIFY_WITH_TIMEOUT(!ansi->GetModified(), kStepTimeoutMs);
        QByteArray saved = readAll(ansi->GetFileName());
        QVERIFY2(saved.contains("caf\xE9s") && !saved.startsWith("\xEF\xBB\xBF"),
                 saved.constData());

        THTMLEditDlg *marked = openPage(QStringLiteral("marked.html"),
                                        "\xEF\xBB\xBF<p>Gr\xC3\xBC\xC3\x9F"
                                        "e</p>\n");
        QVERIFY(marked);
        QVERIFY(clickIntoDesign(marked));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        QVERIFY(HandUse::Type(QStringLiteral("n"), 30));
        QTRY_VERIFY_WITH_TIMEOUT(marked->GetModified(), kStepTimeoutMs);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_VERIFY_WITH_TIMEOUT(!marked->GetModified(), kStepTimeoutMs);
        saved = readAll(marked->GetFileName());
        QVERIFY2(saved.startsWith("\xEF\xBB\xBF<")
                     && saved.contains("<p>Gr\xC3\xBC\xC3\x9F"
                                       "en</p>"),
                 saved.constData());

        THTMLEditDlg *polish = openPage(QStringLiteral("polish.html"), "<p>caf\xE9</p>\n");
        QVERIFY(polish);
        QVERIFY(clickIntoDesign(polish));
        QVERIFY(HandUse::Keys({QStringLiteral("End")}));
        // Pasted: a letter the keyboard map lacks is typed through a key remapped for the moment,
        // which a loaded machine may read before the remap arrives.
        QGuiApplication::clipboard()->setText(QStringLiteral("ł"));
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(polish->GetModified(), kStepTimeoutMs);
        QStringList asked;
        TSteps yes({{[] { return ActiveMessage() != nullptr; },
                     [&asked] {
                         asked << messageText();
                         HandUse::Keys({QStringLiteral("y")});
                     }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE_WITH_TIMEOUT(yes.Done, 1, kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!polish->GetModified(), kStepTimeoutMs);
        QCOMPARE(asked.size(), 1);
        saved = readAll(polish->GetFileName());
        QVERIFY2(saved.contains("caf\xC3\xA9\xC5\x82"), saved.constData());
    }

    // In "Code": Ctrl+F selects, a replace over three matches asks nothing and one Ctrl+Z brings
    // them back. In "HTML": Replace is off, Ctrl+F finds and F3 repeats.
    void searching()
    {
        SharedSearchSettings().SearchText = QStringLiteral("<p>");
        THTMLEditDlg *page
            = openPage(QStringLiteral("search.html"), "<p>cat</p>\n<p>cat</p>\n<p>cat</p>\n");
        QVERIFY(page);
        QVERIFY(clickTab(page, 1));
        // A remembered search on a new page starts at the top, whatever the caret.
        page->SynEditor->setCursorPosition(2, 0);
        page->SynEditor->setFocus();
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        int line = 0, from = 0, lineTo = 0, to = 0;
        page->SynEditor->getSelection(&line, &from, &lineTo, &to);
        QCOMPARE(line, 0);
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        page->SynEditor->getSelection(&line, &from, &lineTo, &to);
        QCOMPARE(line, 1);

        QVERIFY(CommandsDataModule()->actSearchReplace->isEnabled());
        SharedSearchSettings().SearchText = QStringLiteral("cat");
        SharedSearchSettings().ReplaceText = QStringLiteral("dog");
        bool asked = false;
        TSteps replace({{[] { return ActiveDialog("TextReplaceDialog"); },
                         [] {
                             HandUse::Keys({QStringLiteral("Return")});
                         }},
                        {[] { return ActiveMessage() != nullptr; },
                         [&asked] {
                             asked = true;
                             ActiveMessage()->done(mrCancel);
                         }}});
        page->SynEditor->setCursorPosition(0, 0);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+h")}));
        QTRY_VERIFY_WITH_TIMEOUT(replace.Done >= 1, kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kStepTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(page->SynEditor->text(),
                                  QStringLiteral("<p>dog</p>\n<p>dog</p>\n<p>dog</p>\n"),
                                  kStepTimeoutMs);
        QVERIFY(!asked);
        page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page->window(), 20000));
        page->SynEditor->setFocus(Qt::OtherFocusReason);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+z")}));
        QCOMPARE(page->SynEditor->text(), QStringLiteral("<p>cat</p>\n<p>cat</p>\n<p>cat</p>\n"));

        QVERIFY(clickTab(page, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!CommandsDataModule()->actSearchReplace->isEnabled(),
                                 kStepTimeoutMs);
        QVERIFY(clickIntoDesign(page));
        TSteps find({{[] { return ActiveDialog("TextSearchDialog"); },
                      [] {
                          HandUse::Keys({QStringLiteral("Return")});
                      }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+f")}));
        QTRY_COMPARE_WITH_TIMEOUT(find.Done, 1, kStepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kStepTimeoutMs);
        page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page->window(), 20000));
        QVERIFY(HandUse::Keys({QStringLiteral("F3"), QStringLiteral("shift+F3")}));
        // Finding changes nothing of the document.
        QVERIFY(HandUse::Settle());
        QVERIFY(!page->GetModified());
    }

    // A file the user may not write: typing in either view changes nothing; the state says so.
    void unwritable()
    {
        const QString path = fTree.file(QStringLiteral("files/locked.html"), "<p>locked</p>\n");
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        THTMLEditDlg *page = openPath(path);
        QVERIFY(page);
        QVERIFY(page->IsReadOnly());
        QCOMPARE(page->GetEditorState(), GetLangText(40228));
        QVERIFY(!page->tlb_Edit->widgetForAction(page->btnBold)->isEnabled());
        QVERIFY(clickIntoDesign(page));
        QVERIFY(HandUse::Type(QStringLiteral("abc"), 30));
        QVERIFY(HandUse::Settle());
        QVERIFY(!designHtml(page).contains(QStringLiteral("abc")));
        QVERIFY(clickTab(page, 1));
        page->SynEditor->setFocus();
        QVERIFY(HandUse::Type(QStringLiteral("abc"), 30));
        QCOMPARE(page->SynEditor->text(), QStringLiteral("<p>locked</p>\n"));
        QVERIFY(!page->GetModified());
    }

    // An item in a 7z archive made here, edited in the design view and saved, is back in the
    // archive; a server that refuses the upload is told, and the page stays modified.
    void remoteItems()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        fTree.file(QStringLiteral("zip/in.html"), "<p>packed</p>\n");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(in);
        zip.start(QStringLiteral("7z"), {QStringLiteral("a"), archive, QStringLiteral("in.html")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        {
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
            QVERIFY(storage);
            const std::unique_ptr<TZelvoFile> item = storage->FindFile(QStringLiteral("in.html"));
            QVERIFY(item);
            THTMLEditDlg *page = openItem(item.get());
            QVERIFY(page);
            QVERIFY(!page->CanSaveAs());
            QVERIFY(clickIntoDesign(page));
            QVERIFY(HandUse::Keys({QStringLiteral("End")}));
            QVERIFY(HandUse::Type(QStringLiteral("Box"), 30));
            QTRY_VERIFY_WITH_TIMEOUT(page->GetModified(), kStepTimeoutMs);
            QVERIFY(page->ExecSave());
            QVERIFY(!page->GetModified());
        }
        TEditorHandlerForm::FreeInstance();
        QTRY_COMPARE_WITH_TIMEOUT(PendingItemTransfers(), 0, kStepTimeoutMs);
        GlobalFolders().Storages().DeleteAllStorages();
        QProcess unpack;
        unpack.start(
            QStringLiteral("7z"),
            {QStringLiteral("x"), QStringLiteral("-so"), archive, QStringLiteral("in.html")});
        QVERIFY(unpack.waitForFinished(120000));
        QCOMPARE(unpack.exitCode(), 0);
        const QByteArray packed = unpack.readAllStandardOutput();
        QVERIFY2(packed.contains("packedBox"), packed.constData());

        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpTestServer server;
        QDir().mkpath(server.Root() + QStringLiteral("/docs"));
        QFile served(server.Root() + QStringLiteral("/docs/a.html"));
        QVERIFY(served.open(QIODevice::WriteOnly) && served.write("<p>served</p>\n") > 0);
        served.close();
        QVERIFY(server.Start(
            {QStringLiteral("--anonymous"), QStringLiteral("--refuse"), QStringLiteral("STOR")}));
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("site"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = server.Port();
        config->Anonymous = true;
        QVERIFY(config->SaveConfig());
        {
            TZelvoStorageLock site(
                GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/site")));
            QVERIFY(site);
            const std::unique_ptr<TZelvoFile> item = site->FindFile(QStringLiteral("docs/a.html"));
            QVERIFY(item);
            THTMLEditDlg *page = openItem(item.get());
            QVERIFY(page);
            QVERIFY(clickIntoDesign(page));
            QVERIFY(HandUse::Keys({QStringLiteral("End")}));
            QVERIFY(HandUse::Type(QStringLiteral("Up"), 30));
            QTRY_VERIFY_WITH_TIMEOUT(page->GetModified(), kStepTimeoutMs);
            QStringList told;
            TSteps message({{[] { return ActiveMessage() != nullptr; },
                             [&told] {
                                 told << messageText();
                                 ActiveMessage()->done(mrOk);
                             }}});
            QVERIFY(!page->ExecSave());
            QCOMPARE(told.size(), 1);
            QVERIFY2(told[0].contains(QStringLiteral("cannot be saved")), qPrintable(told[0]));
            QVERIFY(page->GetModified());
        }
        QCOMPARE(readAll(server.Root() + QStringLiteral("/docs/a.html")),
                 QByteArray("<p>served</p>\n"));
    }

private:
    THTMLEditDlg *openItem(const TZelvoFile *item)
    {
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        if (!window->DoOpenFile(item, false, ooAuto, true))
            return nullptr;
        window->show();
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        auto *page = dynamic_cast<THTMLEditDlg *>(window->ActiveEditor());
        if (!page || !HandUse::WaitFor([page] { return page->DesignReady(); }, kLoadTimeoutMs))
            return nullptr;
        return HandUse::Settle() ? page : nullptr;
    }

    TempTree fTree;
};

// The browser engine, built without the sanitizers, frees some of its own objects through a type
// of another size, and keeps some allocations for the life of the process.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    // Mesa's software GL driver, which the engine's GPU thread loads, keeps two blocks for the life
    // of the process (see keepGlDriverLoaded).
    return "leak:libQt6WebEngineCore.so\nleak:libdbus-1.so\nleak:libfontconfig.so\n"
           "leak:_dri.so\n";
}

// The GL driver is unloaded at exit, before the leak check: its blocks would then come from no
// module, which no suppression can name. Kept loaded, the check names it.
static void keepGlDriverLoaded()
{
    std::vector<std::string> drivers;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string::npos && name.ends_with("_dri.so"))
                static_cast<std::vector<std::string> *>(found)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string &driver : drivers)
        ::dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Drops root's ids for nobody's before anything starts, with a home of its own; the page module,
// the FTP test server and the language files are copied there (the build tree may be private to
// its owner).
// A temporary folder the other user can reach: every folder above it open to others.
static QByteArray reachableTempFolder()
{
    for (const QString &candidate :
         {QDir::tempPath(), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")}) {
        bool open = true;
        for (QString path = QDir(candidate).absolutePath(); open && path != QLatin1String("/");
             path = QFileInfo(path).path()) {
            struct stat st = {};
            open = ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IXOTH);
        }
        if (open)
            return QFile::encodeName(candidate);
    }
    return QByteArrayLiteral("/var/tmp");
}

static bool dropRoot()
{
    if (::geteuid() != 0)
        return true;
    QByteArray folder = reachableTempFolder() + "/zelvo-htmlpage-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    const QByteArray home(folder);
    for (const char *sub : {"", "/config", "/data", "/cache", "/runtime", "/lang"}) {
        const QByteArray path = home + sub;
        ::mkdir(path.constData(), 0700);
        if (::chown(path.constData(), 65534, 65534) != 0)
            return false;
    }
    const QString module = QString::fromUtf8(home + "/zelvo_webpage.so");
    if (!QFile::copy(QStringLiteral(ZELVO_WEBPAGE_MODULE_FILE), module)
        || ::chown(QFile::encodeName(module).constData(), 65534, 65534) != 0)
        return false;
    qputenv("ZELVO_HTMLPAGE_MODULE", QFile::encodeName(module));
    const QString ftpServer = QString::fromUtf8(home + "/ftpserver.py");
    if (!QFile::copy(TFtpTestServer::ScriptPath(), ftpServer)
        || ::chown(QFile::encodeName(ftpServer).constData(), 65534, 65534) != 0)
        return false;
    qputenv("ZELVO_FTP_SERVER_SCRIPT", QFile::encodeName(ftpServer));
    // The program's folder of texts, colours and icons, copied whole.
    const QString languages = qEnvironmentVariable("ZELVO_LANGUAGE_DIR");
    if (!languages.isEmpty()) {
        const QString to = QString::fromUtf8(home + "/lang");
        QDirIterator entries(languages,
                             QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString from = entries.next();
            const QString target = to + from.mid(languages.size());
            if (entries.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(from, target);
        }
        if (!otheruser::GiveTree(QFile::encodeName(to)))
            return false;
        qputenv("ZELVO_LANGUAGE_DIR", QFile::encodeName(to));
    }
    qputenv("HOME", home);
    qputenv("ZELVO_HTMLPAGE_HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    qputenv("TMPDIR", home);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
        || ::setresuid(65534, 65534, 65534) != 0)
        return false;
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}

int main(int argc, char **argv)
{
    // The X server runs as root (an ordinary user's cannot make its socket here) and outlives the
    // test, which runs in a child as the ordinary user.
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    if (!dropRoot()) {
        qWarning("Could not become an ordinary user");
        std::exit(1);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 0;
    {
        TZelvoApplication app(argc, argv);
        QDir().mkpath(HandUse::SettingsFolder());
        qputenv("ZELVO_SETTINGS_DIR", HandUse::SettingsFolder().toUtf8());
        ResetProgramPaths();
        InitializeModules();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        TZelvoWebViewer::SetModulePath(qEnvironmentVariable("ZELVO_HTMLPAGE_MODULE"));
        {
            TestHTMLPageHand test;
            result = QTest::qExec(&test, argc, argv);
        }
        keepGlDriverLoaded();
        FinalizeModules();
    }
    QDir(qEnvironmentVariable("ZELVO_HTMLPAGE_HOME")).removeRecursively();
    // Not back through main: the display's guards belong to the parent.
    std::exit(result);
}

#include "tst_htmlpagehand.moc"
