// The editor's XML page on a 10 MB XML file: open, one attribute edit and save, against
// `xmllint --output` reading and writing the same file. Warm file, alternating rounds, median of
// the rounds' ratios. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "viewers/editor/txmleditdocument.h"
#include "viewers/editor/txmleditorframe.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kFileSize = 10 * 1000 * 1000;

QByteArray makeDocument()
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog edit=\"0\">\n";
    doc.reserve(kFileSize + 4096);
    for (int i = 0; doc.size() < kFileSize; ++i) {
        doc += QStringLiteral("  <book id=\"b%1\" lang=\"de\">\n    <title>Grüße %1</title>\n"
                              "    <!-- note -->\n    <price currency=\"EUR\">%2</price>\n"
                              "  </book>\n")
                   .arg(i)
                   .arg(i % 100)
                   .toUtf8();
    }
    return doc + "</catalog>\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.xml"));
    const QString lintOut = dir.filePath(QStringLiteral("lint.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeDocument()) < kFileSize) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    bool failed = false;
    int edits = 0;
    auto ours = [&] {
        QElapsedTimer timer;
        timer.start();
        {
            TXMLEditorFrame page;
            failed |= !page.OpenFile(DiskFileFromPathEx(path), false, false, false);
            TXMLEditDocument &doc = page.Document();
            doc.SetAttributes(doc.DocumentElement(),
                              {{QStringLiteral("edit"), QString::number(++edits)}});
            failed |= !page.ExecSave();
        }
        return double(timer.nsecsElapsed());
    };
    auto reference = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--output"), lintOut, path});
        failed |= !lint.waitForFinished(-1) || lint.exitCode() != 0;
        return double(timer.nsecsElapsed());
    };
    ours();
    reference();
    const TFigure figure = alternate(7, ours, reference);
    QFile saved(path);
    if (failed || !saved.open(QIODevice::ReadOnly)
        || !saved.read(200).contains(QStringLiteral("edit=\"%1\"").arg(edits).toLatin1())) {
        std::fprintf(stderr, "a save or xmllint failed\n");
        return 1;
    }
    std::printf("xmlpage-save-10m: ratio median %.3f, best %.3f\n", figure.median, figure.best);
    std::printf("BENCH xmlpage-save-10m ratio=%.3f\n", figure.median);
    FinalizeDiskFiles();
    return 0;
}
