// The editor's text page on a 10 MB UTF-8 C++ source: from the request until the page has painted
// once (read, decoded, loaded into the editor control, highlighted as C++, shown), against a
// QPlainTextEdit given the same file with setPlainText and shown. Warm file, alternating rounds,
// median of the rounds' ratios; offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/firstpaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorform.h"

#include "alternate.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kSourceSize = 10 * 1000 * 1000;

QByteArray makeSource()
{
    QByteArray source;
    source.reserve(kSourceSize + 200);
    for (int n = 0; source.size() < kSourceSize; ++n) {
        source += QStringLiteral("// Größe %1 – “%2” ✓\n"
                                 "static int value%1(const char *text, int count)\n"
                                 "{\n"
                                 "    int sum = 0x%3; /* block %4 */\n"
                                 "    for (int i = 0; i < count; ++i)\n"
                                 "        sum += text[i] * %4;\n"
                                 "    return sum > 0 ? sum : -1;\n"
                                 "}\n\n")
                      .arg(n)
                      .arg(QStringLiteral("müller"))
                      .arg(n % 4096, 0, 16)
                      .arg(n % 97)
                      .toUtf8();
    }
    return source;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("generated.cpp"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeSource()) < kSourceSize) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    std::vector<double> oursTimes, referenceTimes;
    qsizetype oursLength = 0;
    qsizetype referenceLength = 0;
    bool highlighted = true;
    auto ours = [&] {
        return oursTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   auto *page = new TEditorForm;
                   top = page;
                   const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
                   if (!page->OpenFile(item->Clone(), false, false, false)) {
                       std::fprintf(stderr, "the page did not open the file\n");
                       std::exit(1);
                   }
                   oursLength = page->SynEditor->length();
                   highlighted = highlighted && page->SynEditor->lexer();
                   return page->SynEditor->viewport();
               });
    };
    auto reference = [&] {
        return referenceTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   QFile file(path);
                   if (!file.open(QIODevice::ReadOnly))
                       std::exit(1);
                   auto *edit = new QPlainTextEdit;
                   top = edit;
                   edit->setPlainText(QString::fromUtf8(file.readAll()));
                   referenceLength = edit->document()->characterCount();
                   return edit->viewport();
               });
    };
    // Warm the file and the fonts alike.
    ours();
    reference();
    const TFigure figure = alternate(5, ours, reference);
    if (oursLength < kSourceSize || referenceLength < kSourceSize / 2) {
        std::fprintf(stderr,
                     "not everything was loaded (%lld, %lld)\n",
                     qint64(oursLength),
                     qint64(referenceLength));
        return 1;
    }
    std::printf("editor-open-10m: ours %.0f ms (C++ lexer %s), QPlainTextEdit %.0f ms (medians); "
                "ratio median %.3f, best %.3f\n",
                figureOf(oursTimes).median / 1e6,
                highlighted ? "on" : "off",
                figureOf(referenceTimes).median / 1e6,
                figure.median,
                figure.best);
    std::printf("BENCH editor-open-10m ratio=%.3f\n", figure.median);
    FreeCommandsDataModule();
    FinalizeDiskFiles();
    return 0;
}
