// The text import dialog loading a tab-separated file of 100,000 rows of six columns, as its
// "Load File..." does, until the editor and the split preview are painted, against reading the
// same file into a QPlainTextEdit with setPlainText and painting it. The file is read once before
// (both warm); every round starts both editors empty (untimed) and the sides alternate which goes
// first.
#include "alternate.h"
#include "tabtable.h"

#include "grid/tfloatgrid.h"
#include "grid/timporttableform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>

#include <cstdio>

namespace {

constexpr int Rows = 100000;
constexpr int Rounds = 7;

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("table.txt"));
    if (!WriteWarmTabTable(path, Rows)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    // A table of six columns to import into.
    TFloatGrid target;
    target.Initialize();
    target.SetColCount(target.FixedCols() + 6);
    TImportTableForm form(&target);
    form.show();
    QApplication::processEvents();
    QImage canvas(form.size(), QImage::Format_ARGB32_Premultiplied);

    auto ourLoad = [&] {
        form.RichEdit1->clear();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!form.LoadEditorFile(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::exit(1);
        }
        form.RichEdit1->viewport()->render(&canvas);
        form.StringGrid1->viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    QPlainTextEdit reference;
    reference.resize(form.RichEdit1->size());
    reference.setFont(form.RichEdit1->font());
    reference.show();
    QApplication::processEvents();
    auto referenceLoad = [&] {
        reference.clear();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0.0;
        reference.setPlainText(QString::fromUtf8(file.readAll()));
        reference.viewport()->render(&canvas);
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // Both sides really hold the whole file, and the preview shows it split.
    ourLoad();
    referenceLoad();
    const int ourLines = form.RichEdit1->document()->blockCount();
    const int referenceLines = reference.document()->blockCount();
    if (ourLines < Rows || referenceLines < Rows
        || form.RichEdit1->document()->findBlockByNumber(Rows - 1).text()
               != reference.document()->findBlockByNumber(Rows - 1).text()
        || form.StringGrid1->Cells(form.StringGrid1->FixedCols() + 5, form.StringGrid1->FixedRows())
               != reference.document()->firstBlock().text().section(u'\t', 5, 5)) {
        std::fprintf(stderr,
                     "the sides disagree: %d lines, %d lines, a preview of %d columns\n",
                     ourLines,
                     referenceLines,
                     form.StringGrid1->ColCount());
        return 1;
    }

    const TFigure figure = alternate(Rounds, ourLoad, referenceLoad);
    std::printf("BENCH importdialog-load-100k ratio=%.2f best=%.2f (the import dialog loading a "
                "%d x 6 tab file until its editor and preview are painted, against "
                "QPlainTextEdit::setPlainText of the file's text)\n",
                figure.median,
                figure.best,
                Rows);
    return 0;
}
