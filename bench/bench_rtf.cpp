// The rich-text page's RTF reader against unrtf converting the same 5 MB file to HTML, both
// alternating; and a 1 MB ".doc" from opening to the page showing its text through LibreOffice
// (its profile made by a first conversion before the measure).

#include "alternate.h"

#include "viewers/editor/rtf/rtfreader.h"
#include "viewers/editor/rtf/rtfwriter.h"
#include "viewers/editor/tricheditorform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// About 5 MB of RTF: paragraphs of plain, bold, italic and coloured runs, accented letters, and
// now and then a small table.
QByteArray sampleRtf()
{
    // The text comes from our own RTF writer, so the sample holds just the constructs which that
    // writer produces.
    QTextDocument document;
    QTextCursor cursor(&document);
    // The plain format is passed explicitly as well, because text inserted without a format takes
    // on that of the text before it.
    QTextCharFormat plain, bold, italic, colour;
    bold.setFontWeight(QFont::Bold);
    italic.setFontItalic(true);
    colour.setForeground(QColor(200, 30, 30));
    for (int i = 0; i < 28000; ++i) {
        cursor.insertText(QStringLiteral("Paragraph %1 with plain text, ").arg(i), plain);
        cursor.insertText(QStringLiteral("some bold words"), bold);
        cursor.insertText(QStringLiteral(", a few in italics, "), italic);
        cursor.insertText(QStringLiteral("a coloured phrase"), colour);
        cursor.insertText(QStringLiteral(" and letters like é, ł and ß to finish the line."),
                          plain);
        cursor.insertBlock();
        // True for i = 0, 500 and so on up to 27500, which gives 56 tables.
        if (i % 500 == 0) {
            QTextTable *table = cursor.insertTable(3, 3);
            // Fills the cells row by row: c = 5 lands in row 1, column 2.
            for (int c = 0; c < 9; ++c)
                table->cellAt(c / 3, c % 3)
                    .firstCursorPosition()
                    .insertText(QStringLiteral("cell %1").arg(c));
            // Inserting a table leaves the cursor inside it. Going to its last position and then
            // one block on steps out; otherwise the following paragraphs would land in a cell.
            cursor = table->lastCursorPosition();
            cursor.movePosition(QTextCursor::NextBlock);
        }
    }
    return WriteRtfDocument(document);
}

// Nanoseconds from before the program starts until it has ended, with no time limit. Its output
// goes to the null device, so neither a pipe nor a disk write adds to the figure.
double runProcess(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(-1);
    return double(timer.nsecsElapsed());
}

void benchRead(const QString &folder)
{
    const QByteArray rtf = sampleRtf();
    const QString path = folder + QStringLiteral("/sample.rtf");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(rtf);
    // Closing writes out what is still buffered, so both sides read the complete file by its path.
    file.close();
    // Without the tool there is nothing to compare with: the figure is skipped and the program
    // goes on to the conversion.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        std::printf("unrtf is missing: no reference for rtf-read-5m\n");
        return;
    }
    std::printf("sample: %lld bytes\n", static_cast<long long>(rtf.size()));
    const TFigure figure = alternate(
        5,
        [&] {
            // Opening and reading the file count along with the parsing, as they do for unrtf. The
            // elapsed time is taken before the document is destroyed, so freeing it does not
            // count. Both sides return nanoseconds; only their ratio is used.
            QElapsedTimer timer;
            timer.start();
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            QTextDocument document;
            ReadRtfDocument(in.readAll(), document);
            return double(timer.nsecsElapsed());
        },
        [&] {
            return runProcess(unrtf, {QStringLiteral("--html"), path});
        });
    std::printf("BENCH rtf-read-5m ratio=%.2f\n", figure.median);
    std::printf("rtf-read-5m best ratio %.2f\n", figure.best);
}

// A 1 MB ".doc" that LibreOffice makes from HTML.
QString makeDoc(const QString &folder)
{
    QByteArray html = "<html><body>";
    // The limit is on the HTML source, not on the .doc; benchConvert prints the size that the .doc
    // really has.
    for (int i = 0; html.size() < 480 * 1024; ++i)
        html += "<p>Line " + QByteArray::number(i)
                + " of the report, with <b>bold</b> and <i>italic</i> words in it.</p>";
    html += "</body></html>";
    QFile file(folder + QStringLiteral("/Big.html"));
    file.open(QIODevice::WriteOnly);
    file.write(html);
    file.close();
    QProcess process;
    // The profile lies in the work folder, so the user's own LibreOffice settings stay out of it.
    // The input filter opens the HTML as a Writer text document, which can be saved as a Word
    // file; by default HTML opens as a web document.
    process.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"),
                   QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=")
                       + QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
                   QStringLiteral("--convert-to"),
                   QStringLiteral("doc:MS Word 97"),
                   QStringLiteral("--infilter=HTML (StarWriter)"),
                   QStringLiteral("--outdir"),
                   folder,
                   file.fileName()});
    process.waitForFinished(-1);
    // soffice names its output after the input, so Big.html becomes Big.doc in the output folder.
    return folder + QStringLiteral("/Big.doc");
}

// Milliseconds from creating the page until its text is there, or -1 if the expected text is
// missing. The page converts in the background, so a local event loop runs until it reports the
// end.
double convertOnce(const QString &doc)
{
    QElapsedTimer timer;
    timer.start();
    auto *page = new TRichEditorForm;
    QEventLoop loop;
    // Connected before the file is opened so that the signal is not missed. It has to arrive once
    // the loop is running, because a quit before exec has no effect.
    QObject::connect(page, &TRichEditorForm::ConversionFinished, &loop, &QEventLoop::quit);
    std::unique_ptr<TZelvoFile> item(DiskFileFromPathEx(doc).release());
    page->OpenFile(std::move(item), false, false, false);
    loop.exec();
    const bool shown = page->Editor->toPlainText().contains(QStringLiteral("Line 1 of"));
    const double ms = double(timer.elapsed());
    // Freed after the time is taken, so closing the page is not measured.
    delete page;
    return shown ? ms : -1;
}

void benchConvert(const QString &folder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        std::printf("soffice is missing: no doc-convert figure\n");
        return;
    }
    const QString doc = makeDoc(folder);
    std::printf("doc: %lld bytes\n", static_cast<long long>(QFileInfo(doc).size()));
    convertOnce(doc); // makes the converter's profile
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
        times.push_back(convertOnce(doc));
    // After sorting, times[1] is the median of the three runs; the index has to follow if the
    // number of runs changes.
    std::sort(times.begin(), times.end());
    std::printf("BENCH doc-convert value=%.0f ms\n", times[1]);
    // The converter alone on the same document, for scale: most of the time is LibreOffice's.
    QTemporaryDir out;
    // Uses the profile that makeDoc's conversion already created, so this time holds soffice's
    // start and the conversion but not the making of a profile.
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"),
                   QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=")
                       + QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
                   QStringLiteral("--convert-to"),
                   QStringLiteral("rtf"),
                   QStringLiteral("--outdir"),
                   out.path(),
                   doc});
    process.waitForFinished(-1);
    std::printf("soffice alone: %lld ms\n", static_cast<long long>(timer.elapsed()));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is built, so this must come first.
    // A value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    // Holds the sample, the .doc and the converter's profile, and is removed with them when main
    // returns.
    QTemporaryDir folder;
    benchRead(folder.path());
    benchConvert(folder.path());
    FinalizeDiskFiles();
    return 0;
}
