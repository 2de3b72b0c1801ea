// As root the browser engine is never started (its sandbox stays on, and it refuses root): an
// HTML file chosen as F4 chooses opens in the text page with the HTML highlighting, and the
// engine's module is not even loaded. Every module registered, on an X server of the test's own.
#include "tests/app/handuse.h"

#include "filesystem/tzelvodiskfile.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/thtmleditdlg.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qsciscintilla.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

namespace {

// Whether a library whose file name contains part is mapped into this process.
bool mapped(const QByteArray &part)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

// Whether a child process of ours runs the engine's helper program.
bool engineProcessRuns()
{
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(pid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() > 3 && fields[3] == self.toLatin1() && fields[1].contains("WebEngine"))
            return true;
    }
    return false;
}

} // namespace

class TestHTMLPageRoot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textPageForRoot()
    {
        if (::geteuid() != 0)
            QSKIP("only root sees the text page take HTML files");
        TempTree tree;
        const QString path
            = tree.file(QStringLiteral("page.html"), "<html><body><p>hi</p></body></html>\n");
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        QCOMPARE(window->ChooseKind(path, ooAuto), ooText);
        const auto item = DiskFileFromPathEx(path);
        QVERIFY(window->DoOpenFile(item.get(), false, ooAuto, true));
        auto *page = dynamic_cast<TEditorForm *>(window->ActiveEditor());
        QVERIFY(page);
        QVERIFY(qobject_cast<QsciLexerHTML *>(page->SynEditor->lexer()));
        QCOMPARE(page->SynEditor->text(), QStringLiteral("<html><body><p>hi</p></body></html>\n"));
        QVERIFY(!THTMLEditDlg::DesignAvailable());
        QVERIFY(!mapped("zelvo_webpage"));
        QVERIFY(!mapped("libQt6WebEngineCore"));
        QVERIFY(!engineProcessRuns());
        TEditorHandlerForm::FreeInstance();
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestHTMLPageRoot test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_htmlpageroot.moc"
