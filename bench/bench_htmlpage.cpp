// The editor's HTML page on a 1 MB HTML file, the browser engine already loaded (a small page was
// opened first): from the request until the design view has loaded the document and shows it
// (read, decoded into the source, highlighted, the document loaded in design mode and painted),
// and one design edit carried into the source (the document read back, compared and set as the
// source's text). Medians of 5 rounds; offscreen unless QT_QPA_PLATFORM says otherwise. The engine
// refuses root: as root the benchmark runs as nobody.
#include "bench/waitfor.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/thtmleditdlg.h"
#include "viewers/zelvohtmldesignmodule.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kPageSize = 1000 * 1000;

QByteArray makePage()
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Big</title>"
                      "</head>\n<body>\n";
    for (int n = 0; page.size() < kPageSize; ++n) {
        page += QStringLiteral("<h2>Section %1</h2>\n<p>Größe <b>%1</b> with <i>some</i> text, "
                               "a <a href=\"#s%1\">link</a> and a list:</p>\n<ul><li>one</li>"
                               "<li>two %2</li></ul>\n")
                    .arg(n)
                    .arg(n % 97)
                    .toUtf8();
    }
    return page + "</body></html>\n";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The engine refuses root: nobody's ids, with a home in a folder every user can reach.
bool dropRoot()
{
    if (::geteuid() != 0)
        return true;
    QByteArray home = "/var/tmp/zelvo-bench-htmlpage-XXXXXX";
    if (!::mkdtemp(home.data()) || ::chown(home.constData(), 65534, 65534) != 0)
        return false;
    qputenv("HOME", home);
    qputenv("TMPDIR", home);
    qputenv("XDG_CONFIG_HOME", home);
    qputenv("XDG_CACHE_HOME", home);
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_RUNTIME_DIR", home);
    return ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
           && ::setresuid(65534, 65534, 65534) == 0;
}

// Some of the document's text is on the screen (the page's text is dark on white). Looked at
// every 10 ms: a picture taken on every turn of the event loop would slow the engine it waits for.
bool painted(QWidget *view, QElapsedTimer &lastLook)
{
    if (lastLook.isValid() && lastLook.elapsed() < 10)
        return false;
    lastLook.start();
    const QImage shot = view->grab().toImage();
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (qGray(shot.pixel(x, y)) < 128)
                return true;
    return false;
}

THTMLEditDlg *openPage(const QString &path)
{
    auto *page = new THTMLEditDlg;
    page->resize(900, 600);
    page->show();
    const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
    if (!page->OpenFile(item->Clone(), false, false, false)
        || !waitFor([page] { return page->DesignReady(); })
        || !waitFor([page, lastLook = QElapsedTimer()]() mutable {
               return painted(page->wbBrowser, lastLook);
           })) {
        std::fprintf(stderr, "the page did not show %s\n", qPrintable(path));
        std::exit(1);
    }
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    if (!dropRoot()) {
        std::fprintf(stderr, "cannot become an ordinary user\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    InitializeDiskFiles();
    if (!THTMLEditDlg::DesignAvailable()) {
        std::fprintf(stderr, "the browser engine's module cannot be loaded\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.html"));
    const QString big = dir.filePath(QStringLiteral("big.html"));
    {
        QFile smallFile(small), bigFile(big);
        if (!smallFile.open(QIODevice::WriteOnly) || !bigFile.open(QIODevice::WriteOnly)
            || smallFile.write("<p>warm</p>\n") < 0 || bigFile.write(makePage()) < kPageSize) {
            std::fprintf(stderr, "cannot write the pages\n");
            return 1;
        }
    }
    delete openPage(small);

    std::vector<double> openTimes, syncTimes;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        THTMLEditDlg *page = openPage(big);
        openTimes.push_back(clock.nsecsElapsed() / 1e6);

        // The user's edit: a click into the first line and a letter typed.
        page->activateWindow();
        QWidget *input
            = page->wbBrowser->focusProxy() ? page->wbBrowser->focusProxy() : page->wbBrowser;
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(20, 17));
        QTest::keyClick(input, Qt::Key_X);
        if (!waitFor([page] { return page->Changed() == eeHTMLChanged; })) {
            // Without a window the engine may take no selection: the open figure still holds.
            std::fprintf(stderr, "the design edit was not reported: no sync figure\n");
            std::printf("BENCH htmlpage-open-1m value=%.0f ms\n", openTimes.back());
            return 1;
        }
        clock.restart();
        if (!page->UpdateSynEdit() || !page->SynEditor->isModified()) {
            std::fprintf(stderr, "the design edit did not reach the source\n");
            return 1;
        }
        syncTimes.push_back(clock.nsecsElapsed() / 1e6);
        page->SynEditor->setModified(false);
        delete page;
    }
    std::printf("htmlpage: open %.0f ms, sync %.0f ms (medians of 5, 1 MB page)\n",
                median(openTimes),
                median(syncTimes));
    std::printf("BENCH htmlpage-open-1m value=%.0f ms\n", median(openTimes));
    std::printf("BENCH htmlpage-sync-1m value=%.0f ms\n", median(syncTimes));
    FreeCommandsDataModule();
    FinalizeDiskFiles();
    QDir(qEnvironmentVariable("HOME")).removeRecursively();
    return 0;
}
