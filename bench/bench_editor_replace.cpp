// The text page replacing 100,000 matches in a 10 MB file, answered Yes to all at the first
// question, then saved: against sed -i on the same content. The file is loaded in the page before
// the clock starts (the user has it open); each side starts from a fresh copy. Alternating rounds,
// median of the rounds' ratios; offscreen unless QT_QPA_PLATFORM says otherwise.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ui/twidemessageform.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/ttextsearchsettings.h"

#include "alternate.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kMatches = 100000;

QByteArray makeText()
{
    QByteArray text;
    text.reserve(10 * 1000 * 1000 + 200);
    for (int line = 0; line < kMatches; ++line) {
        text += "line " + QByteArray::number(line)
                + ": the quick brown fox finds a needle in the haystack, then jumps over it\n";
    }
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.txt"));
    const QString reference = dir.filePath(QStringLiteral("reference.txt"));
    const QByteArray text = makeText();
    QByteArray expected = text;
    expected.replace("needle", "pin");

    TTextSearchSettings &settings = SharedSearchSettings();
    settings.SearchText = QStringLiteral("needle");
    settings.ReplaceText = QStringLiteral("pin");
    // The first question is answered Yes to all as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget()))
            box->done(mrYesToAll);
    });
    answer.start(0);

    bool sound = true;
    const auto runOurs = [&]() -> double {
        if (!writeFile(ours, text))
            return 0;
        TEditorForm page;
        if (!page.OpenFile(DiskFileFromPathEx(ours), false, false, true))
            return 0;
        QElapsedTimer clock;
        clock.start();
        page.DoSearch(true, false);
        const bool saved = page.DoSave();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        sound = sound && saved && readFile(ours) == expected;
        return ms;
    };
    const auto runReference = [&]() -> double {
        if (!writeFile(reference, text))
            return 0;
        QElapsedTimer clock;
        clock.start();
        QProcess sed;
        sed.start(QStringLiteral("sed"),
                  {QStringLiteral("-i"), QStringLiteral("s/needle/pin/g"), reference});
        sed.waitForFinished(-1);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        sound = sound && readFile(reference) == expected;
        return ms;
    };

    const TFigure figure = alternate(5, runOurs, runReference);
    if (!sound) {
        std::fprintf(stderr, "a side did not write the expected file\n");
        return 1;
    }
    std::printf(
        "BENCH editor-replaceall-100k ratio=%.2f (best %.2f)\n", figure.median, figure.best);
    FreeCommandsDataModule();
    FinalizeDiskFiles();
    return 0;
}
